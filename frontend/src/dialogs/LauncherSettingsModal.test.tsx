import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppSettings } from '../runtime';
import { app, resetFakeRuntime } from './fake_runtime';
import { LauncherSettingsModal } from './LauncherSettingsModal';

vi.mock('../runtime', () => import('./fake_runtime'));

const chooser = () => screen.getByLabelText('Выбор аккаунта при запуске лаунчера') as HTMLInputElement;
const closeOnStart = () => screen.getByLabelText('Закрывать лаунчер при запуске игры') as HTMLInputElement;

async function open(settings: AppSettings, setShow = vi.fn()) {
  app.Bridge.AppGetSettings.mockResolvedValue(settings);
  const view = render(<LauncherSettingsModal show setShow={setShow} />);
  await screen.findByText('Параметры лаунчера');
  return view;
}

beforeEach(resetFakeRuntime);
afterEach(cleanup);

describe('LauncherSettingsModal', () => {
  it.each([
    [{ auto_login: true, close_on_game_start: false }, false, false],
    [{ auto_login: false, close_on_game_start: true }, true, true],
  ])('shows %o with the account choice %s and closing on start %s', async (settings, chooserOn, closeOn) => {
    await open(settings);
    expect([chooser().checked, closeOnStart().checked]).toEqual([chooserOn, closeOn]);
  });

  it.each<[string, AppSettings, () => void, AppSettings]>([
    [
      'switching the account choice on stores automatic sign-in off',
      { auto_login: true, close_on_game_start: false },
      () => fireEvent.click(chooser()),
      { auto_login: false, close_on_game_start: false },
    ],
    [
      'switching the account choice off stores automatic sign-in on',
      { auto_login: false, close_on_game_start: false },
      () => fireEvent.click(chooser()),
      { auto_login: true, close_on_game_start: false },
    ],
    [
      'closing on game start is stored as shown',
      { auto_login: true, close_on_game_start: false },
      () => fireEvent.click(closeOnStart()),
      { auto_login: true, close_on_game_start: true },
    ],
    ['no change stores what was read', { auto_login: true, close_on_game_start: true }, () => undefined, { auto_login: true, close_on_game_start: true }],
  ])('%s', async (_, loaded, edit, stored) => {
    const setShow = vi.fn();
    await open(loaded, setShow);
    edit();
    fireEvent.click(screen.getByRole('button', { name: 'Применить' }));
    expect(app.Bridge.AppSetSettings.mock.calls).toEqual([[stored]]);
    expect(setShow).toHaveBeenCalledWith(false);
  });

  it('"Отмена" stores nothing, and the next opening reads the settings again', async () => {
    const setShow = vi.fn();
    const view = await open({ auto_login: true, close_on_game_start: false }, setShow);
    fireEvent.click(chooser());
    fireEvent.click(screen.getByRole('button', { name: 'Отмена' }));
    expect(setShow).toHaveBeenCalledWith(false);
    expect(app.Bridge.AppSetSettings).not.toHaveBeenCalled();

    view.rerender(<LauncherSettingsModal show={false} setShow={setShow} />);
    app.Bridge.AppGetSettings.mockResolvedValue({ auto_login: false, close_on_game_start: false });
    view.rerender(<LauncherSettingsModal show setShow={setShow} />);
    await vi.waitFor(() => expect(chooser().checked).toBe(true));
    expect(app.Bridge.AppGetSettings).toHaveBeenCalledTimes(2);
  });

  it('hands the shown flag back when the settings cannot be read, so the next press asks again', async () => {
    app.Bridge.AppGetSettings.mockRejectedValue(new Error('disk gone'));
    const setShow = vi.fn();
    render(<LauncherSettingsModal show setShow={setShow} />);
    await vi.waitFor(() => expect(setShow).toHaveBeenCalledWith(false));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('draws nothing until the first answer', () => {
    app.Bridge.AppGetSettings.mockReturnValue(new Promise(() => undefined));
    render(<LauncherSettingsModal show setShow={() => undefined} />);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
