import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ResultAuth } from '../../runtime';
import { AppContext, type AppContextValue } from '../../state/app_context';
import { TwoStepForm } from './TwoStepForm';

const bridge = vi.hoisted(() => ({ LoginMfa: vi.fn() }));

vi.mock('../../runtime', () => ({ app: { Bridge: bridge }, network: {} }));

const updateApp = vi.fn();
const logout = vi.fn();

function mount() {
  const value: AppContextValue = {
    app: { clients: { list: [], loading: false }, user: { name: 'guard', needMfa: true } },
    updateApp,
    loadClients: vi.fn(),
    updateState: vi.fn(),
    logout,
    switchAccount: vi.fn(),
  };
  render(
    <AppContext.Provider value={value}>
      <TwoStepForm />
    </AppContext.Provider>,
  );
  return { user: userEvent.setup(), field: screen.getByLabelText('Одноразовый код') as HTMLInputElement };
}

afterEach(cleanup);

beforeEach(() => {
  updateApp.mockReset();
  logout.mockReset();
  bridge.LoginMfa.mockReset().mockResolvedValue({ status: 'invalid_code', username: '', message: '' });
});

describe('TwoStepForm typing', () => {
  it('sends six digits at once, without the button', async () => {
    const { user, field } = mount();
    await user.type(field, '12345');
    expect(bridge.LoginMfa).not.toHaveBeenCalled();
    await user.type(field, '6');
    expect(bridge.LoginMfa).toHaveBeenCalledWith('123456');
  });

  it('does not send five digits and a letter', async () => {
    const { user, field } = mount();
    await user.type(field, '12345a');
    expect(field.value).toBe('12345a');
    expect(bridge.LoginMfa).not.toHaveBeenCalled();
  });

  it('refuses a seventh character', async () => {
    const { user, field } = mount();
    await user.type(field, '1234567');
    expect(field.value).toBe('123456');
    expect(bridge.LoginMfa).toHaveBeenCalledTimes(1);
    expect(bridge.LoginMfa).toHaveBeenCalledWith('123456');
  });

  it('sends one code at a time', async () => {
    let answer!: (result: ResultAuth) => void;
    bridge.LoginMfa.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const { user, field } = mount();
    await user.type(field, '123456');
    await user.type(field, '{Enter}');
    expect(bridge.LoginMfa).toHaveBeenCalledTimes(1);
    expect((screen.getByRole('button', { name: 'Загрузка' }) as HTMLButtonElement).disabled).toBe(true);

    await act(async () => answer({ status: 'throttle', username: '', message: '' }));
    expect((screen.getByRole('button', { name: 'Продолжить' }) as HTMLButtonElement).disabled).toBe(false);
  });
});

describe('TwoStepForm answers', () => {
  it('"success" keeps the user and clears the code request', async () => {
    bridge.LoginMfa.mockResolvedValue({ status: 'success', username: '', message: '' });
    const { user, field } = mount();
    await user.type(field, '123456');
    expect(updateApp).toHaveBeenCalledWith({ user: { name: 'guard', needMfa: false } });
    expect(logout).not.toHaveBeenCalled();
  });

  it('"invalid_credentials" logs out', async () => {
    bridge.LoginMfa.mockResolvedValue({ status: 'invalid_credentials', username: '', message: '' });
    const { user, field } = mount();
    await user.type(field, '123456');
    expect(logout).toHaveBeenCalledTimes(1);
    expect(updateApp).not.toHaveBeenCalled();
  });

  it.each([
    ['server_error', 'dial tcp', 'Невозможно подключиться к серверу'],
    ['throttle', '', 'Слишком много попыток, попробуйте позже'],
    ['invalid_code', 'Bad code', 'Введен некорректный код'],
    ['code_expired', 'Code expired', 'Code expired'],
    ['code_expired', '', 'Непредвиденная ошибка'],
  ])('"%s" with message "%s" shows "%s"', async (status, message, shown) => {
    bridge.LoginMfa.mockResolvedValue({ status, username: '', message });
    const { user, field } = mount();
    await user.type(field, '000000');
    expect(await screen.findByText(shown)).toBeTruthy();
    expect(updateApp).not.toHaveBeenCalled();
    expect(logout).not.toHaveBeenCalled();
  });

  it('"Выход" logs out instead of following the link', async () => {
    const { user } = mount();
    const seen: boolean[] = [];
    const record = (event: Event) => seen.push(event.defaultPrevented);
    window.addEventListener('click', record);
    await user.click(screen.getByText('Выход'));
    window.removeEventListener('click', record);
    expect(seen).toEqual([true]);
    expect(logout).toHaveBeenCalledTimes(1);
  });
});
