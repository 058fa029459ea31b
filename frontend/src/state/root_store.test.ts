import { describe, expect, it, vi } from 'vitest';
import type { RootState, RootStateUpdate } from './app_context';
import { createRootStore, mergeState } from './root_store';

const base: RootState = {
  launch: { need_update: false, auto_auth_username: '' },
  user: { name: 'demo', needMfa: false, mcAuthDone: true },
  clients: { list: [{ id: 'vale', name: 'Vale' }], loading: false, preselect: 'vale' },
  clientState: { client: '', state: 'idle', download_bytes: 0, downloaded_bytes: 0 },
};

describe('mergeState', () => {
  it.each<[string, RootStateUpdate]>([
    ['an empty update', {}],
    ['an equal but newly built record', { clientState: { client: '', state: 'idle', download_bytes: 0, downloaded_bytes: 0 } }],
    ['an equal nested list', { clients: { list: [{ id: 'vale', name: 'Vale' }], loading: false, preselect: 'vale' } }],
    ['removing a key that is absent', { gameRunning: undefined }],
  ])('keeps the current record for %s', (_, update) => {
    expect(mergeState(base, update)).toBe(base);
  });

  it('replaces a key whole instead of merging into it', () => {
    const next = mergeState(base, { clients: { list: [], loading: true } });
    expect(next.clients).toEqual({ list: [], loading: true });
    expect(next.clients).not.toHaveProperty('preselect');
    expect(next.user).toBe(base.user);
    expect(base.clients.preselect).toBe('vale');
  });

  it('removes a key given as undefined and leaves the others', () => {
    const next = mergeState(base, { user: undefined, gameRunning: true });
    expect(next).not.toHaveProperty('user');
    expect(next.gameRunning).toBe(true);
    expect(next.launch).toBe(base.launch);
    expect(base.user?.name).toBe('demo');
  });

  it('sees a change deep inside a record', () => {
    const next = mergeState(base, { clientState: { ...base.clientState!, downloaded_bytes: 1 } });
    expect(next).not.toBe(base);
    expect(next.clientState?.downloaded_bytes).toBe(1);
  });
});

describe('createRootStore', () => {
  it('tells subscribers only about real changes', () => {
    const store = createRootStore(base);
    const listener = vi.fn();
    store.subscribe(listener);

    store.update({ clientState: { ...base.clientState! } });
    expect(listener).not.toHaveBeenCalled();

    store.update({ gameRunning: true });
    expect(listener).toHaveBeenCalledTimes(1);
    expect(store.get().gameRunning).toBe(true);
  });
});
