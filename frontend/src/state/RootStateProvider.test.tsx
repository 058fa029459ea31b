import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ClientState } from '../runtime';
import { useApp, type AppContextValue } from './app_context';
import { RootStateProvider } from './RootStateProvider';

const runtime = vi.hoisted(() => {
  const listeners = new Map<string, Set<(...values: unknown[]) => void>>();
  return {
    listeners,
    bridge: {
      ClientState: vi.fn(),
      LoadClientList: vi.fn(),
      Logout: vi.fn(),
    },
    emit(event: string, ...values: unknown[]) {
      for (const listener of listeners.get(event) ?? []) listener(...values);
    },
  };
});

vi.mock('../runtime', () => ({
  app: { Bridge: runtime.bridge },
  on: (event: string, callback: (...values: unknown[]) => void) => {
    const set = runtime.listeners.get(event) ?? new Set();
    runtime.listeners.set(event, set);
    set.add(callback);
    return () => set.delete(callback);
  },
}));

function clientState(state: string, downloaded = 0): ClientState {
  return { client: state === 'idle' ? '' : 'vale', state, download_bytes: 100, downloaded_bytes: downloaded };
}

let context: AppContextValue;
let renders = 0;

function Probe() {
  context = useApp();
  renders++;
  return null;
}

function mount() {
  render(
    <RootStateProvider>
      <Probe />
    </RootStateProvider>,
  );
}

// Fires due timers and lets the answers they started settle.
async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  renders = 0;
  runtime.listeners.clear();
  runtime.bridge.ClientState.mockReset().mockResolvedValue(clientState('idle'));
  runtime.bridge.LoadClientList.mockReset();
  runtime.bridge.Logout.mockReset().mockResolvedValue(undefined);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('RootStateProvider', () => {
  it('redraws nothing for a poll answer equal to the current state', async () => {
    mount();
    await advance(500);
    expect(context.app.clientState).toEqual(clientState('idle'));
    const rendersAfterFirstAnswer = renders;

    await advance(2000);
    expect(runtime.bridge.ClientState).toHaveBeenCalledTimes(5);
    expect(renders).toBe(rendersAfterFirstAnswer);

    runtime.bridge.ClientState.mockResolvedValue(clientState('preparing'));
    await advance(500);
    expect(renders).toBe(rendersAfterFirstAnswer + 1);
  });

  it('polls every 500 ms at rest and every 100 ms while files are being prepared', async () => {
    const calls = () => runtime.bridge.ClientState.mock.calls.length;
    mount();
    await advance(499);
    expect(calls()).toBe(0);
    await advance(1);
    expect(calls()).toBe(1);

    // The answer moves into a busy state: the pace changes from then on.
    runtime.bridge.ClientState.mockResolvedValue(clientState('downloading', 10));
    await advance(500);
    expect(calls()).toBe(2);
    await advance(99);
    expect(calls()).toBe(2);
    await advance(1);
    expect(calls()).toBe(3);
    await advance(300);
    expect(calls()).toBe(6);

    runtime.bridge.ClientState.mockResolvedValue(clientState('running'));
    await advance(100);
    expect(calls()).toBe(7);
    await advance(499);
    expect(calls()).toBe(7);
    await advance(1);
    expect(calls()).toBe(8);
  });

  it('polls once when the game starts, then not until it stops', async () => {
    const calls = () => runtime.bridge.ClientState.mock.calls.length;
    mount();
    await advance(500);
    expect(calls()).toBe(1);

    runtime.bridge.ClientState.mockResolvedValue(clientState('running'));
    await act(async () => runtime.emit('client:start'));
    expect(context.app.gameRunning).toBe(true);
    expect(calls()).toBe(2);
    await advance(5000);
    expect(calls()).toBe(2);

    runtime.bridge.ClientState.mockResolvedValue(clientState('idle'));
    await act(async () => runtime.emit('client:stop', { message: 'boom', sentry_event_id: '', log: '' }));
    expect(context.app.gameRunning).toBe(false);
    await advance(499);
    expect(calls()).toBe(2);
    await advance(1);
    expect(calls()).toBe(3);
  });

  it('loads the catalogue once at a time and keeps its failure text', async () => {
    let fail!: (error: Error) => void;
    runtime.bridge.LoadClientList.mockReturnValue(new Promise((_, reject) => (fail = reject)));
    mount();

    act(() => context.updateApp({ clients: { list: [], loading: false, error: 'old' } }));
    act(() => context.loadClients());
    act(() => context.loadClients());
    expect(runtime.bridge.LoadClientList).toHaveBeenCalledTimes(1);
    expect(context.app.clients).toEqual({ list: [], loading: true });

    await act(async () => fail(new Error('client list is empty')));
    expect(context.app.clients).toEqual({ list: [], loading: false, error: 'client list is empty' });

    runtime.bridge.LoadClientList.mockResolvedValue({ selected: 'isle', list: [{ id: 'isle', name: 'Isle' }] });
    await act(async () => context.loadClients());
    expect(context.app.clients).toEqual({ list: [{ id: 'isle', name: 'Isle' }], loading: false, preselect: 'isle' });
  });

  it.each([
    ['switchAccount', 0],
    ['logout', 1],
  ] as const)('%s drops the user and catalogue but keeps what outlives accounts', (operation, logoutCalls) => {
    // Logout never answers: the page must not wait for it.
    runtime.bridge.Logout.mockReturnValue(new Promise(() => undefined));
    mount();
    const launch = { need_update: false, auto_auth_username: 'demo' };
    act(() =>
      context.updateApp({
        launch,
        justLaunched: false,
        user: { name: 'demo', needMfa: false, mcAuthDone: true },
        clients: { list: [{ id: 'vale', name: 'Vale' }], loading: false, preselect: 'vale', error: 'x' },
        gameRunning: false,
      }),
    );

    act(() => context[operation]());

    expect(context.app).toEqual({ launch, justLaunched: false, clients: { list: [], loading: false }, gameRunning: false });
    expect(runtime.bridge.Logout).toHaveBeenCalledTimes(logoutCalls);
    expect(runtime.bridge.LoadClientList).not.toHaveBeenCalled();
  });
});
