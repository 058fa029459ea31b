// The root-state operations that call the backend or reset the session.

import { errorMessage } from '../lib/error_message';
import type { Bridge } from '../runtime';
import type { AppContextValue } from './app_context';
import type { RootStore } from './root_store';

export type RootOperations = Pick<AppContextValue, 'loadClients' | 'updateState' | 'logout' | 'switchAccount'>;

export function createOperations(
  store: RootStore,
  bridge: Pick<Bridge, 'LoadClientList' | 'ClientState' | 'Logout'>,
): RootOperations {
  const switchAccount = () => {
    // The backend stays signed in; only the page forgets who is chosen.
    store.update({ user: undefined, clients: { list: [], loading: false } });
  };

  return {
    loadClients() {
      if (store.get().clients.loading) return;
      store.update({ clients: { list: [], loading: true } });
      bridge.LoadClientList().then(
        (answer) => store.update({ clients: { list: answer.list, preselect: answer.selected, loading: false } }),
        (error: unknown) => store.update({ clients: { list: [], loading: false, error: errorMessage(error) } }),
      );
    },
    updateState() {
      bridge.ClientState().then(
        (clientState) => store.update({ clientState }),
        () => undefined, // the next poll tries again
      );
    },
    logout() {
      bridge.Logout().catch(() => undefined);
      switchAccount();
    },
    switchAccount,
  };
}
