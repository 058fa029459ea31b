import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ResultAuth } from '../../runtime';
import { AppContext, type AppContextValue, type RootStateUpdate } from '../../state/app_context';
import { AutoAuthView } from './AutoAuthView';

const bridge = vi.hoisted(() => ({ Auth: vi.fn() }));

vi.mock('../../runtime', () => ({ app: { Bridge: bridge }, network: {} }));

const updateApp = vi.fn();
const loadClients = vi.fn();

function mount(name: string) {
  const value: AppContextValue = {
    app: { clients: { list: [], loading: false } },
    updateApp,
    loadClients,
    updateState: vi.fn(),
    logout: vi.fn(),
    switchAccount: vi.fn(),
  };
  render(
    <AppContext.Provider value={value}>
      <AutoAuthView name={name} />
    </AppContext.Provider>,
  );
}

afterEach(cleanup);

beforeEach(() => {
  updateApp.mockReset();
  loadClients.mockReset();
  bridge.Auth.mockReset();
});

describe('AutoAuthView', () => {
  it.each<[string, RootStateUpdate, number]>([
    ['invalid_token', { justLaunched: false, user: undefined }, 0],
    ['success', { justLaunched: false, user: { name: 'Renamed', needMfa: false, mcAuthDone: true } }, 1],
    ['2fa', { justLaunched: false, user: { name: 'Renamed', needMfa: true } }, 0],
  ])('"%s" settles the sign-in', async (status, update, loads) => {
    bridge.Auth.mockResolvedValue({ status, username: 'Renamed', message: '' });
    mount('demo');
    await vi.waitFor(() => expect(updateApp).toHaveBeenCalledWith(update));
    expect(bridge.Auth).toHaveBeenCalledWith('demo');
    expect(loadClients).toHaveBeenCalledTimes(loads);
  });

  it.each([
    ['server_error', 'context deadline exceeded', 'context deadline exceeded'],
    ['maintenance', '', 'Непредвиденная ошибка'],
  ])('"%s" shows the connection error with its details, and retries', async (status, message, details) => {
    const user = userEvent.setup();
    bridge.Auth.mockResolvedValue({ status, username: 'demo', message } satisfies ResultAuth);
    mount('demo');
    expect(await screen.findByText('Ошибка подключения')).toBeTruthy();
    await user.click(screen.getByText('Показать подробности'));
    expect(screen.getByText(details)).toBeTruthy();

    bridge.Auth.mockResolvedValue({ status: 'success', username: 'demo', message: '' });
    await user.click(screen.getByText('Попробовать снова'));
    expect(bridge.Auth).toHaveBeenCalledTimes(2);
    await vi.waitFor(() => expect(loadClients).toHaveBeenCalledTimes(1));
  });
});
