// The root state every screen reads, and the operations that change it,
// shared through one React context. RootStateProvider owns the state.

import { createContext, useContext } from 'react';
import type { AppLoadResult, Client, ClientState } from '../runtime';

export interface User {
  name: string;
  needMfa?: boolean;
  mcAuthDone?: boolean;
}

export interface Clients {
  list: Client[];
  loading: boolean;
  preselect?: string;
  error?: string;
}

export interface RootState {
  launch?: AppLoadResult;
  justLaunched?: boolean;
  user?: User;
  clients: Clients;
  clientState?: ClientState;
  gameRunning?: boolean;
}

// Top-level keys replace the current ones whole; a key given as undefined
// is removed.
export type RootStateUpdate = { [K in keyof RootState]?: RootState[K] | undefined };

export interface AppContextValue {
  app: RootState;
  updateApp: (update: RootStateUpdate) => void;
  loadClients: () => void;
  updateState: () => void;
  logout: () => void;
  switchAccount: () => void;
}

export const AppContext = createContext<AppContextValue | null>(null);

export function useApp(): AppContextValue {
  const value = useContext(AppContext);
  if (!value) throw new Error('useApp outside RootStateProvider');
  return value;
}
