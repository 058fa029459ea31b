import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LoginPageData, ResultAuth } from '../../runtime';
import { AppContext, type AppContextValue } from '../../state/app_context';
import { LoginForm } from './LoginForm';

const bridge = vi.hoisted(() => ({ LoginPageData: vi.fn(), Login: vi.fn() }));

vi.mock('../../runtime', () => ({
  app: { Bridge: bridge },
  network: { account_api: 'https://accounts.test', skin_service: 'https://skins.test' },
}));

const updateApp = vi.fn();

function mount(page: LoginPageData) {
  bridge.LoginPageData.mockResolvedValue(page);
  const value: AppContextValue = {
    app: { clients: { list: [], loading: false } },
    updateApp,
    loadClients: vi.fn(),
    updateState: vi.fn(),
    logout: vi.fn(),
    switchAccount: vi.fn(),
  };
  render(
    <AppContext.Provider value={value}>
      <LoginForm />
    </AppContext.Provider>,
  );
}

async function signIn(answer: ResultAuth) {
  const user = userEvent.setup();
  mount({ accounts: [], last_account: '' });
  bridge.Login.mockResolvedValue(answer);
  await user.type(await screen.findByLabelText('Логин'), 'demo');
  await user.type(screen.getByLabelText('Пароль'), 'secret');
  await user.click(screen.getByRole('button', { name: 'Войти' }));
  return user;
}

afterEach(cleanup);

beforeEach(() => {
  updateApp.mockReset();
  bridge.Login.mockReset();
});

describe('LoginForm answers', () => {
  it.each([
    ['success', 'Demo', { user: { name: 'Demo', needMfa: false } }],
    ['mfa', 'Guard', { user: { name: 'Guard', needMfa: true } }],
  ])('"%s" moves on with the name the backend gives', async (status, username, update) => {
    await signIn({ status, username, message: '' });
    expect(bridge.Login).toHaveBeenCalledWith('demo', 'secret', true);
    expect(updateApp).toHaveBeenCalledWith(update);
  });

  it.each([
    ['account_deleted', '', 'Этот аккаунт находится в процессе удаления'],
    ['invalid_credentials', 'Wrong password', 'Некорректный логин или пароль'],
    ['throttle', 'Too many', 'Слишком много попыток, попробуйте позже'],
    ['banned', 'Account banned', 'Account banned'],
    ['banned', '', 'Непредвиденная ошибка'],
  ])('"%s" with message "%s" shows "%s"', async (status, message, shown) => {
    await signIn({ status, username: '', message });
    expect(await screen.findByText(shown)).toBeTruthy();
    expect(screen.queryByText('Показать подробности')).toBeNull();
    expect(updateApp).not.toHaveBeenCalled();
  });

  it('shows the server error text only on request', async () => {
    const user = await signIn({ status: 'server_error', username: '', message: 'dial tcp: refused' });
    expect(await screen.findByText('Ошибка подключения к серверу')).toBeTruthy();
    expect(screen.queryByText('dial tcp: refused')).toBeNull();
    await user.click(screen.getByText('Показать подробности'));
    expect(screen.getByText('dial tcp: refused')).toBeTruthy();
  });

  it('hides the error as soon as a field is edited', async () => {
    const user = await signIn({ status: 'invalid_credentials', username: '', message: '' });
    expect(await screen.findByText('Некорректный логин или пароль')).toBeTruthy();
    await user.type(screen.getByLabelText('Пароль'), 'x');
    await waitFor(() => expect(screen.queryByText('Некорректный логин или пароль')).toBeNull());
  });
});

describe('LoginForm submitting', () => {
  it('sends one sign-in at a time and shows the spinner meanwhile', async () => {
    const user = userEvent.setup();
    mount({ accounts: [], last_account: 'demo' });
    let answer!: (result: ResultAuth) => void;
    bridge.Login.mockReturnValue(new Promise((resolve) => (answer = resolve)));

    await user.type(await screen.findByLabelText('Пароль'), 'secret');
    await user.click(screen.getByRole('button', { name: 'Войти' }));
    await user.type(screen.getByLabelText('Пароль'), '{Enter}');

    expect(bridge.Login).toHaveBeenCalledTimes(1);
    const button = screen.getByRole('button', { name: 'Загрузка' }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);

    await act(async () => answer({ status: 'throttle', username: '', message: '' }));
    expect((screen.getByRole('button', { name: 'Войти' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('ends the busy state when the call itself fails', async () => {
    const user = userEvent.setup();
    mount({ accounts: [], last_account: 'demo' });
    bridge.Login.mockRejectedValue(new Error('bridge gone'));
    await user.type(await screen.findByLabelText('Пароль'), 'secret{Enter}');
    await waitFor(() => expect((screen.getByRole('button', { name: 'Войти' }) as HTMLButtonElement).disabled).toBe(false));
    expect(updateApp).not.toHaveBeenCalled();
  });
});

describe('LoginForm saved accounts', () => {
  it('with none shows the form at once, without a back button', async () => {
    mount({ accounts: [], last_account: '' });
    expect(await screen.findByLabelText('Логин')).toBeTruthy();
    expect(document.querySelector('.bi-caret-left-fill')).toBeNull();
  });

  it('starts with the chooser and moves between it and the form', async () => {
    const user = userEvent.setup();
    mount({ accounts: ['demo', 'guard'], last_account: 'guard' });
    expect(await screen.findByText('Выбор аккаунта')).toBeTruthy();
    const heads = [...document.querySelectorAll('img')].map((img) => img.getAttribute('src'));
    expect(heads).toEqual(['https://skins.test/helm/3d/demo.png', 'https://skins.test/helm/3d/guard.png']);

    await user.click(document.querySelector('.btn-add-account')!);
    expect((screen.getByLabelText('Логин') as HTMLInputElement).value).toBe('guard');

    await user.click(document.querySelector('.bi-caret-left-fill')!);
    expect(screen.getByText('Выбор аккаунта')).toBeTruthy();
  });

  it('a tile chooses its account without a password', async () => {
    const user = userEvent.setup();
    mount({ accounts: ['demo', 'guard'], last_account: '' });
    await user.click(await screen.findByRole('button', { name: 'guard' }));
    expect(updateApp).toHaveBeenCalledWith({ user: { name: 'guard' } });
    expect(bridge.Login).not.toHaveBeenCalled();
  });
});
