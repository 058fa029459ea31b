// Test doubles for the page runtime and the root state.

import { act, render } from '@testing-library/react';
import { useMemo, useState, type ReactNode } from 'react';
import { vi } from 'vitest';
import type { Client, ClientState } from '../../runtime';
import { AppContext, type AppContextValue, type RootState, type RootStateUpdate } from '../../state/app_context';

type Callback = (...values: unknown[]) => void;
const subscribers = new Map<string, Set<Callback>>();

export const fakeRuntime = {
  app: {
    Bridge: {
      ClientRun: vi.fn<(id: string) => Promise<void>>(),
      ClientRunCancel: vi.fn<() => Promise<void>>(),
      HttpReq: vi.fn(),
      ClientState: vi.fn(),
      ClientOpenDir: vi.fn(),
    },
  },
  on(event: string, callback: Callback): () => void {
    const set = subscribers.get(event) ?? new Set<Callback>();
    subscribers.set(event, set);
    const entry: Callback = (...values) => callback(...values);
    set.add(entry);
    return () => set.delete(entry);
  },
  openExternal: vi.fn(() => Promise.resolve()),
  minimise: vi.fn(() => Promise.resolve()),
  quit: vi.fn(() => Promise.resolve()),
  network: {
    account_api: 'https://account.example',
    session_server: 'https://session.example',
    cdn: 'https://cdn.example',
    launcher_site: 'https://site.example',
    skin_service: 'https://skins.example',
    image_proxy: 'https://proxy.example',
    direct_image_host: 'https://img.example',
    paste_service: 'https://paste.example',
    support_chat: 'https://chat.example/support',
    website: 'https://www.example',
    error_report_dsn: '',
  },
};

export function emit(event: string, ...values: unknown[]): void {
  act(() => {
    for (const callback of [...(subscribers.get(event) ?? [])]) callback(...values);
  });
}

export function listenerCount(event: string): number {
  return subscribers.get(event)?.size ?? 0;
}

export function resetRuntime(): void {
  subscribers.clear();
  for (const method of Object.values(fakeRuntime.app.Bridge)) method.mockReset();
  fakeRuntime.openExternal.mockClear();
}

export function entry(id: string, extra: Partial<Client> = {}): Client {
  return { id, name: `Name ${id}`, list_image: `https://cdn.example/${id}.png`, news_tag: id, ...extra };
}

export function clientState(client: string, state: string, download_bytes = 0, downloaded_bytes = 0): ClientState {
  return { client, state, download_bytes, downloaded_bytes };
}

export interface Rendered {
  updateState: ReturnType<typeof vi.fn>;
  root: () => RootState;
  update: (change: RootStateUpdate) => void;
}

export function renderWithApp(ui: ReactNode, initial: Partial<RootState> = {}): Rendered {
  const updateState = vi.fn();
  let latest: RootState | undefined;
  let set: ((change: RootStateUpdate) => void) | undefined;

  function Provider(props: { children: ReactNode }): JSX.Element {
    const [root, setRoot] = useState<RootState>({ clients: { list: [], loading: false }, ...initial });
    latest = root;
    set = (change) => setRoot((current) => ({ ...current, ...change }));
    const value = useMemo<AppContextValue>(
      () => ({
        app: root,
        updateApp: (change) => setRoot((current) => ({ ...current, ...change })),
        loadClients: vi.fn(),
        updateState,
        logout: vi.fn(),
        switchAccount: vi.fn(),
      }),
      [root],
    );
    return <AppContext.Provider value={value}>{props.children}</AppContext.Provider>;
  }

  render(<Provider>{ui}</Provider>);
  return {
    updateState,
    root: () => latest as RootState,
    update: (change) => act(() => set?.(change)),
  };
}
