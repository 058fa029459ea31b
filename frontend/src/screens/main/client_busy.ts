import type { ClientState } from '../../runtime';

const busyStates = new Set(['preparing', 'downloading', 'finishing', 'running']);

// The backend is working on some client: preparing its files or running it.
export function isBusy(state: ClientState | undefined): boolean {
  return state !== undefined && busyStates.has(state.state);
}

export function isClientBusy(state: ClientState | undefined, id: string): boolean {
  return isBusy(state) && state?.client === id;
}
