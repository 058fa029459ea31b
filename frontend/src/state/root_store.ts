// The root state lives outside React so the operations can read the latest
// record synchronously (loadClients must see a load already running) and so
// an update that changes nothing never reaches React at all.

import { dequal } from 'dequal';
import type { RootState, RootStateUpdate } from './app_context';

export function initialRootState(): RootState {
  return { clients: { list: [], loading: false } };
}

// Top-level keys are replaced whole; a key given as undefined is dropped.
// Returns `current` itself when the result would be deeply equal to it.
export function mergeState(current: RootState, update: RootStateUpdate): RootState {
  const next: Record<string, unknown> = { ...current };
  for (const [key, value] of Object.entries(update)) {
    if (value === undefined) delete next[key];
    else next[key] = value;
  }
  return dequal(next, current) ? current : (next as unknown as RootState);
}

export interface RootStore {
  get(): RootState;
  update(update: RootStateUpdate): void;
  subscribe(listener: () => void): () => void;
}

export function createRootStore(initial: RootState = initialRootState()): RootStore {
  let state = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => state,
    update(update) {
      const next = mergeState(state, update);
      if (next === state) return;
      state = next;
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}
