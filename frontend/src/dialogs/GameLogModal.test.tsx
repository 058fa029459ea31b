import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Client } from '../runtime';
import { app, openExternal, resetFakeRuntime } from './fake_runtime';
import { GameLogModal } from './GameLogModal';

vi.mock('../runtime', () => import('./fake_runtime'));

const ember: Client = { id: 'ember', name: 'Ember' };
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

function show(log: string, setShow = vi.fn()) {
  return render(<GameLogModal client={ember} log={log} show setShow={setShow} />);
}

beforeEach(resetFakeRuntime);
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('GameLogModal', () => {
  it('shows the log as selectable text in a glass dialog', () => {
    show('line one\nline two');
    const dialog = screen.getByRole('dialog');
    expect(dialog.classList.contains('glass-modal') && dialog.classList.contains('log-modal')).toBe(true);
    expect(screen.getByText('Последние логи игры')).toBeTruthy();
    const text = dialog.querySelector('pre');
    expect(text?.textContent).toBe('line one\nline two');
    expect(text?.classList.contains('no-drag')).toBe(true);
  });

  it('copies the log and says so for exactly 1000 ms, refusing presses meanwhile', () => {
    vi.useFakeTimers();
    const writeText = vi.fn(() => Promise.reject(new Error('denied')));
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    show('the log');

    fireEvent.click(button('Скопировать'));
    expect(writeText).toHaveBeenCalledWith('the log');
    // The label changes even though the clipboard refused.
    expect(button('Скопировано').disabled).toBe(true);
    fireEvent.click(button('Скопировано'));
    expect(writeText).toHaveBeenCalledTimes(1);

    act(() => vi.advanceTimersByTime(999));
    expect(button('Скопировано').disabled).toBe(true);
    act(() => vi.advanceTimersByTime(1));
    expect(button('Скопировать').disabled).toBe(false);
  });

  it('uploads a log once: a second press opens the same address, a new log uploads again', async () => {
    let key = 0;
    app.Bridge.HttpReq.mockImplementation(() => Promise.resolve({ code: 200, body: JSON.stringify({ key: `k${++key}` }) }));
    const view = show('first crash');

    fireEvent.click(button('Загрузить на Pastebin'));
    await waitFor(() => expect(openExternal).toHaveBeenCalledTimes(1));
    fireEvent.click(button('Загрузить на Pastebin'));
    await waitFor(() => expect(openExternal).toHaveBeenCalledTimes(2));
    expect(app.Bridge.HttpReq).toHaveBeenCalledTimes(1);
    expect(openExternal.mock.calls).toEqual([['https://paste.test/k1.txt'], ['https://paste.test/k1.txt']]);

    view.rerender(<GameLogModal client={ember} log="second crash" show setShow={vi.fn()} />);
    fireEvent.click(button('Загрузить на Pastebin'));
    await waitFor(() => expect(openExternal).toHaveBeenCalledTimes(3));
    expect(app.Bridge.HttpReq).toHaveBeenCalledTimes(2);
    expect(app.Bridge.HttpReq.mock.calls[1][0].body).toBe('second crash');
    expect(openExternal).toHaveBeenLastCalledWith('https://paste.test/k2.txt');
  });

  it('presses during an upload do not start another', async () => {
    let finish!: (answer: { code: number; body: string }) => void;
    app.Bridge.HttpReq.mockReturnValue(new Promise((resolve) => (finish = resolve)));
    show('log');
    fireEvent.click(button('Загрузить на Pastebin'));
    fireEvent.click(button('Загрузить на Pastebin'));
    finish({ code: 200, body: '{"key":"one"}' });
    await waitFor(() => expect(openExternal).toHaveBeenCalledWith('https://paste.test/one.txt'));
    expect(app.Bridge.HttpReq).toHaveBeenCalledTimes(1);
    expect(openExternal).toHaveBeenCalledTimes(1);
  });

  it('a failed upload is told in a message box, keeps the dialog open and is tried again on the next press', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    const setShow = vi.fn();
    app.Bridge.HttpReq.mockRejectedValueOnce(new Error('dial tcp: connection refused'));
    show('log', setShow);

    fireEvent.click(button('Загрузить на Pastebin'));
    await waitFor(() => expect(alert).toHaveBeenCalledWith('dial tcp: connection refused'));
    expect(openExternal).not.toHaveBeenCalled();
    expect(setShow).not.toHaveBeenCalled();
    expect(screen.getByRole('dialog')).toBeTruthy();

    app.Bridge.HttpReq.mockResolvedValueOnce({ code: 200, body: '{"key":"retry"}' });
    fireEvent.click(button('Загрузить на Pastebin'));
    await waitFor(() => expect(openExternal).toHaveBeenCalledWith('https://paste.test/retry.txt'));
    expect(app.Bridge.HttpReq).toHaveBeenCalledTimes(2);
  });

  it('only logs an upload the browser would not open', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    app.Bridge.HttpReq.mockResolvedValue({ code: 200, body: '{"key":"k"}' });
    openExternal.mockRejectedValueOnce(new Error('no browser'));
    show('log');
    fireEvent.click(button('Загрузить на Pastebin'));
    await waitFor(() => expect(warn).toHaveBeenCalledTimes(1));
    expect(warn.mock.calls[0]).toContainEqual(new Error('no browser'));
    expect(alert).not.toHaveBeenCalled();
    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  it('opens the client folder and closes without anything else', () => {
    const setShow = vi.fn();
    show('log', setShow);
    fireEvent.click(button('Папка клиента'));
    expect(app.Bridge.ClientOpenDir).toHaveBeenCalledWith('ember');
    fireEvent.click(button('Закрыть'));
    expect(setShow).toHaveBeenCalledWith(false);
  });
});
