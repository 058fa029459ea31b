// Which screen fills the window for a given root state; the first rule that
// holds wins.

import type { RootState } from '../state/app_context';

export type Screen =
  | { kind: 'launch-info' }
  | { kind: 'launcher-update' }
  | { kind: 'auto-auth'; name: string; origin: 'launch' | 'user' }
  | { kind: 'login' }
  | { kind: 'two-step' }
  | { kind: 'clients-error'; error: string }
  | { kind: 'loading' }
  | { kind: 'main' };

export function pickScreen(app: RootState): Screen {
  const { launch, user, clients } = app;
  if (!launch) return { kind: 'launch-info' };
  if (launch.need_update) return { kind: 'launcher-update' };
  if (app.justLaunched && launch.auto_auth_username !== '') {
    return { kind: 'auto-auth', name: launch.auto_auth_username, origin: 'launch' };
  }
  if (!user) return { kind: 'login' };
  if (user.needMfa) return { kind: 'two-step' };
  if (!user.mcAuthDone) return { kind: 'auto-auth', name: user.name, origin: 'user' };
  if (clients.error !== undefined) return { kind: 'clients-error', error: clients.error };
  if (clients.loading || clients.list.length === 0) return { kind: 'loading' };
  return { kind: 'main' };
}
