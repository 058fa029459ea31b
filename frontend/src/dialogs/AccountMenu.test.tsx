import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppContext, type AppContextValue } from '../state/app_context';
import { app, resetFakeRuntime } from './fake_runtime';
import { AccountMenu } from './AccountMenu';

vi.mock('../runtime', () => import('./fake_runtime'));

function renderMenu(name = 'Steve_1') {
  const context: AppContextValue = {
    app: { clients: { list: [], loading: false }, user: { name, mcAuthDone: true } },
    updateApp: vi.fn(),
    loadClients: vi.fn(),
    updateState: vi.fn(),
    logout: vi.fn(),
    switchAccount: vi.fn(),
  };
  render(
    <AppContext.Provider value={context}>
      <AccountMenu name={name} />
    </AppContext.Provider>,
  );
  fireEvent.click(screen.getByRole('button', { name }));
  return context;
}

beforeEach(resetFakeRuntime);
afterEach(cleanup);

describe('AccountMenu', () => {
  it('shows the player head and the account name over the menu', () => {
    renderMenu('Steve_1');
    const head = screen.getByRole('button', { name: 'Steve_1' }).querySelector('img');
    expect(head?.getAttribute('src')).toBe('https://skins.test/helm/3d/Steve_1/28.png');
    expect(head?.getAttribute('width')).toBe('28');
    expect(screen.getByText('Steve_1', { selector: '.dropdown-header' })).toBeTruthy();
  });

  it.each([
    ['Сменить аккаунт', 'switchAccount'],
    ['Выйти из аккаунта', 'logout'],
  ] as const)('"%s" runs %s and nothing else', (label, operation) => {
    const context = renderMenu();
    fireEvent.click(screen.getByText(label));
    const other = operation === 'logout' ? 'switchAccount' : 'logout';
    expect(context[operation]).toHaveBeenCalledTimes(1);
    expect(context[other]).not.toHaveBeenCalled();
  });

  it('links to the account security page', () => {
    renderMenu();
    const link = screen.getByText(/Безопасность/).closest('a');
    expect(link?.getAttribute('href')).toBe('https://accounts.test/security');
    expect(link?.querySelector('i.bi-arrow-up-right')).not.toBeNull();
  });

  it('"Настройки" opens the launcher settings', async () => {
    app.Bridge.AppGetSettings.mockResolvedValue({ auto_login: true, close_on_game_start: false });
    renderMenu();
    fireEvent.click(screen.getByText('Настройки'));
    expect(await screen.findByText('Параметры лаунчера')).toBeTruthy();
    expect(app.Bridge.AppGetSettings).toHaveBeenCalledTimes(1);
  });
});
