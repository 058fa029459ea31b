import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Client, ClientState, ClientStopError } from '../../runtime';

vi.mock('../../runtime', async () => (await import('./test_support')).fakeRuntime);
vi.mock('../../dialogs/GameLogModal', () => ({
  GameLogModal: (props: { log: string; show: boolean; setShow: (show: boolean) => void }) =>
    props.show ? (
      <div data-testid="log-modal">
        {props.log}
        <button onClick={() => props.setShow(false)}>close log</button>
      </div>
    ) : null,
}));
vi.mock('../../dialogs/ClientOptionsModal', () => ({
  ClientOptionsModal: (props: { show: boolean }) => (props.show ? <div data-testid="options-modal" /> : null),
}));

import { ClientPage } from './ClientPage';
import { ClientStatusLine } from './ClientStatusLine';
import {
  clientState,
  emit,
  entry,
  fakeRuntime,
  listenerCount,
  renderWithApp,
  resetRuntime,
} from './test_support';

const bridge = fakeRuntime.app.Bridge;

beforeEach(() => {
  resetRuntime();
  bridge.HttpReq.mockResolvedValue({ code: 404, body: '' });
});
afterEach(cleanup);

function renderPage(state?: ClientState, client: Client = entry('vale')) {
  return renderWithApp(<ClientPage client={client} />, { clientState: state });
}

const playButton = () => screen.getByRole('button', { name: /Играть|Остановить/ });

function deferred() {
  let resolve!: () => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<void>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

const crash: ClientStopError = { message: 'exit status 1', sentry_event_id: 'ev-42', log: 'line 1\nline 2' };

describe('play button', () => {
  it.each([
    ['no state polled yet', undefined, 'Играть', true, 'btn-primary'],
    ['idle', clientState('', 'idle'), 'Играть', false, 'btn-primary'],
    ['idle after this client ran', clientState('vale', 'idle'), 'Играть', false, 'btn-primary'],
    ['another client downloading', clientState('ember', 'downloading', 10, 5), 'Играть', true, 'btn-primary'],
    ['another client running', clientState('ember', 'running'), 'Играть', true, 'btn-primary'],
    ['backend state unknown', clientState('vale', 'unknown'), 'Играть', false, 'btn-primary'],
    ['this client preparing', clientState('vale', 'preparing'), 'Остановить', false, 'btn-danger'],
    ['this client running', clientState('vale', 'running'), 'Остановить', false, 'btn-danger'],
  ])('%s', (_, state, label, disabled, colour) => {
    renderPage(state);
    const button = playButton();
    expect(button.textContent?.trim()).toBe(label);
    expect((button as HTMLButtonElement).disabled).toBe(disabled);
    expect(button.classList.contains(colour)).toBe(true);
  });

  it('starts this client and polls at once and again when the call returns', async () => {
    const run = deferred();
    bridge.ClientRun.mockReturnValue(run.promise);
    const page = renderPage(clientState('', 'idle'));
    fireEvent.click(playButton());
    expect(bridge.ClientRun).toHaveBeenCalledWith('vale');
    expect(page.updateState).toHaveBeenCalledTimes(1);
    await act(async () => run.resolve());
    expect(page.updateState).toHaveBeenCalledTimes(2);
    expect(bridge.ClientRunCancel).not.toHaveBeenCalled();
  });

  it('stops this client while it is busy', async () => {
    bridge.ClientRunCancel.mockResolvedValue(undefined);
    const page = renderPage(clientState('vale', 'downloading', 100, 10));
    await act(async () => fireEvent.click(playButton()));
    expect(bridge.ClientRunCancel).toHaveBeenCalledTimes(1);
    expect(bridge.ClientRun).not.toHaveBeenCalled();
    expect(page.updateState).toHaveBeenCalledTimes(2);
  });

  it('shows a failed command with the support line but no log, and clears it on the next press', async () => {
    bridge.ClientRun.mockRejectedValueOnce(new Error('already running'));
    renderPage(clientState('', 'idle'));
    await act(async () => fireEvent.click(playButton()));
    expect(screen.getByText('Ошибка: already running')).toBeTruthy();
    expect(screen.getByRole('link', { name: 'службу поддержки' }).getAttribute('href')).toBe(
      'https://chat.example/support',
    );
    expect(screen.queryByText('Открыть лог')).toBeNull();
    expect(screen.queryByText(/указав ID/)).toBeNull();

    bridge.ClientRun.mockReturnValue(new Promise(() => undefined));
    fireEvent.click(playButton());
    expect(screen.queryByText(/Ошибка:/)).toBeNull();
  });
});

describe('ClientStatusLine', () => {
  it.each([
    ['nothing without a state', undefined, false, ''],
    ['nothing while idle', clientState('', 'idle'), false, ''],
    ['warns about another client', clientState('ember', 'running'), false, 'Другой клиент уже запущен'],
    ['warns on an unknown state', clientState('', 'unknown'), false, 'Другой клиент уже запущен'],
    ['preparing', clientState('vale', 'preparing'), true, 'Получение списка файлов'],
    ['downloading', clientState('vale', 'downloading', 3_500_000, 1_234_567), true, 'Загрузка: 1.23 MB / 3.50 MB'],
    ['finishing', clientState('vale', 'finishing'), true, 'Подготовка к запуску'],
    ['running', clientState('vale', 'running'), true, 'Игра запущена'],
  ])('%s', (_, state, thisClientBusy, text) => {
    const { container } = render(<ClientStatusLine state={state} thisClientBusy={thisClientBusy} />);
    expect(container.textContent).toBe(text);
  });

  // A download of 100 MB polled every 100 ms at 2 MB/s; needs fake timers.
  function download() {
    const total = 100_000_000;
    let received = 0;
    const view = render(<ClientStatusLine state={clientState('vale', 'downloading', total, received)} thisClientBusy />);
    const pollFor = (ms: number) => {
      for (let t = 0; t < ms; t += 100) {
        vi.advanceTimersByTime(100);
        received += 200_000;
        view.rerender(<ClientStatusLine state={clientState('vale', 'downloading', total, received)} thisClientBusy />);
      }
    };
    return { ...view, pollFor };
  }

  it('adds the speed and the time left once the estimate has settled', () => {
    vi.useFakeTimers();
    try {
      const { container, rerender, pollFor } = download();
      pollFor(2500);
      expect(container.textContent).toBe('Загрузка: 5.00 MB / 100.00 MB');
      pollFor(1000);
      expect(container.textContent).toBe('Загрузка: 7.00 MB / 100.00 MB2.00 MB/s · осталось 47 с');
      rerender(<ClientStatusLine state={clientState('vale', 'finishing')} thisClientBusy />);
      expect(container.querySelector('.transfer-rate')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('drops the speed and the time left 3 s into a stall, though no poll changes anything', () => {
    vi.useFakeTimers();
    try {
      const { container, pollFor } = download();
      pollFor(3500);
      expect(container.querySelector('.transfer-rate')).not.toBeNull();
      act(() => vi.advanceTimersByTime(2999));
      expect(container.querySelector('.transfer-rate')).not.toBeNull();
      act(() => vi.advanceTimersByTime(1));
      expect(container.textContent).toBe('Загрузка: 7.00 MB / 100.00 MB');
    } finally {
      vi.useRealTimers();
    }
  });

  it('marks the warning and the states with their icons', () => {
    const { container, rerender } = render(<ClientStatusLine state={clientState('ember', 'running')} thisClientBusy={false} />);
    expect(container.querySelector('.text-warning > i.bi.bi-activity.me-2')).not.toBeNull();
    rerender(<ClientStatusLine state={clientState('vale', 'running')} thisClientBusy />);
    expect(container.querySelector('i.bi.bi-controller.me-2')).not.toBeNull();
  });
});

describe('download progress', () => {
  it.each([
    [clientState('vale', 'downloading', 1000, 250), '25%'],
    [clientState('vale', 'downloading', 0, 0), '0%'],
  ])('fills the bar by the received share', (state, width) => {
    renderPage(state);
    const bar = document.querySelector('.progress.mt-2 > .progress-bar.bg-primary') as HTMLElement;
    expect(bar.style.width).toBe(width);
  });

  it('has no bar for another client or another state', () => {
    renderPage(clientState('ember', 'downloading', 1000, 250));
    expect(document.querySelector('.progress')).toBeNull();
  });
});

describe('game error panel', () => {
  it('shows a crash with its report id and its log', () => {
    renderPage(clientState('vale', 'running'));
    emit('client:stop', crash);
    const panel = screen.getByText('Ошибка: Игра завершилась с ошибкой.').parentElement as HTMLElement;
    expect(panel.className).toBe('text-danger fw-semibold');
    expect(within(panel).getByText('ev-42').className).toBe('text-muted no-drag');
    expect(panel.textContent).toContain('Обратитесь в службу поддержки, указав ID: ev-42');

    expect(screen.queryByTestId('log-modal')).toBeNull();
    const open = screen.getByRole('button', { name: 'Открыть лог' });
    expect(open.className).toBe('btn btn-outline-danger btn-sm mt-2');
    fireEvent.click(open);
    expect(screen.getByTestId('log-modal').textContent).toContain('line 1\nline 2');
    fireEvent.click(screen.getByText('close log'));
    expect(screen.queryByTestId('log-modal')).toBeNull();
  });

  it.each([
    ['another message is shown as it is', { ...crash, message: 'signal: killed' }, 'Ошибка: signal: killed', true, true],
    ['the exit text inside a longer message', { ...crash, message: 'game: exit status 1' }, 'Ошибка: Игра завершилась с ошибкой.', true, true],
    ['no report id, no ID line', { ...crash, sentry_event_id: '' }, 'Ошибка: Игра завершилась с ошибкой.', false, true],
    ['no log, no log button', { ...crash, log: '' }, 'Ошибка: Игра завершилась с ошибкой.', true, false],
  ])('%s', (_, stop, line, withId, withLog) => {
    renderPage(clientState('vale', 'running'));
    emit('client:stop', stop);
    expect(screen.getByText(line)).toBeTruthy();
    expect(screen.queryByText(/указав ID/) !== null).toBe(withId);
    expect(screen.queryByText('Открыть лог') !== null).toBe(withLog);
  });

  it('shows nothing when the game ended normally', () => {
    renderPage(clientState('vale', 'running'));
    emit('client:stop', null);
    expect(screen.queryByText(/Ошибка/)).toBeNull();
    expect(screen.getByText('Игра запущена')).toBeTruthy();
  });

  it('does not listen while idle, or once the page is gone', () => {
    renderPage(clientState('', 'idle'));
    expect(listenerCount('client:stop')).toBe(0);
    cleanup();
    renderPage(clientState('vale', 'running'));
    expect(listenerCount('client:stop')).toBe(1);
    cleanup();
    expect(listenerCount('client:stop')).toBe(0);
  });
});

describe('following a play command to its end', () => {
  it('still shows a crash reported after a poll already saw the client idle', async () => {
    const run = deferred();
    bridge.ClientRun.mockReturnValue(run.promise);
    const page = renderPage(clientState('', 'idle'));
    fireEvent.click(playButton());
    page.update({ clientState: clientState('vale', 'finishing') });
    emit('client:start');
    await act(async () => run.resolve());
    // The game died at once: the backend is idle before it sends the stop.
    page.update({ clientState: clientState('vale', 'idle') });
    emit('client:stop', crash);
    expect(screen.getByText('Ошибка: Игра завершилась с ошибкой.')).toBeTruthy();
    expect(listenerCount('client:stop')).toBe(0);
  });

  it('shows a crash that arrives before the command even returns', async () => {
    const run = deferred();
    bridge.ClientRun.mockReturnValue(run.promise);
    renderPage(clientState('', 'idle'));
    fireEvent.click(playButton());
    emit('client:start');
    emit('client:stop', crash);
    await act(async () => run.resolve());
    expect(screen.getByText('Ошибка: Игра завершилась с ошибкой.')).toBeTruthy();
  });

  it('stops listening after a cancelled preparation, once a trailing start would have come', async () => {
    vi.useFakeTimers();
    try {
      const run = deferred();
      bridge.ClientRun.mockReturnValue(run.promise);
      const page = renderPage(clientState('', 'idle'));
      fireEvent.click(playButton());
      page.update({ clientState: clientState('vale', 'preparing') });
      await act(async () => run.resolve());
      page.update({ clientState: clientState('vale', 'idle') });
      // Over HTTP the start event may still be on its way.
      expect(listenerCount('client:stop')).toBe(1);
      act(() => vi.advanceTimersByTime(1000));
      expect(listenerCount('client:stop')).toBe(0);
      emit('client:stop', crash);
      expect(screen.queryByText(/Ошибка/)).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('still shows a crash whose start event trails the command\'s answer', async () => {
    vi.useFakeTimers();
    try {
      const run = deferred();
      bridge.ClientRun.mockReturnValue(run.promise);
      const page = renderPage(clientState('', 'idle'));
      fireEvent.click(playButton());
      await act(async () => run.resolve());
      // The game started and died before any poll saw it busy.
      page.update({ clientState: clientState('vale', 'idle') });
      act(() => vi.advanceTimersByTime(200));
      emit('client:start');
      emit('client:stop', crash);
      expect(screen.getByText('Ошибка: Игра завершилась с ошибкой.')).toBeTruthy();
    } finally {
      vi.useRealTimers();
    }
  });

  it('leaves no timer behind once the page is gone', async () => {
    vi.useFakeTimers();
    try {
      const run = deferred();
      bridge.ClientRun.mockReturnValue(run.promise);
      renderPage(clientState('', 'idle'));
      fireEvent.click(playButton());
      await act(async () => run.resolve());
      expect(vi.getTimerCount()).toBe(1);
      cleanup();
      expect(vi.getTimerCount()).toBe(0);
    } finally {
      vi.useRealTimers();
    }
  });

  it('stops listening when the command fails, keeping its own error', async () => {
    bridge.ClientRun.mockRejectedValue(new Error('unauthorized'));
    renderPage(clientState('', 'idle'));
    await act(async () => fireEvent.click(playButton()));
    expect(listenerCount('client:stop')).toBe(0);
    emit('client:stop', crash);
    expect(screen.getByText('Ошибка: unauthorized')).toBeTruthy();
  });

  it('ignores a stop without data while waiting for the game', async () => {
    const run = deferred();
    bridge.ClientRun.mockReturnValue(run.promise);
    renderPage(clientState('', 'idle'));
    fireEvent.click(playButton());
    emit('client:start');
    await act(async () => run.resolve());
    emit('client:stop', null);
    expect(screen.queryByText(/Ошибка/)).toBeNull();
    expect(listenerCount('client:stop')).toBe(0);
  });
});

describe('page content', () => {
  it('shows the description cleaned, the links and the news', async () => {
    bridge.HttpReq.mockResolvedValue({
      code: 200,
      body: JSON.stringify([
        { id: 1, title: 'Direct', url: 'https://site.example/n/1', cover: 'https://img.example/1.jpg' },
        { id: 2, title: 'Proxied', url: 'https://site.example/n/2', cover: 'https://other.example/2.jpg' },
      ]),
    });
    const client = entry('news-ok', {
      description: '<b>Bold</b><ul><li>item</li></ul><script>window.hacked = 1</script><img src="x" onerror="window.hacked = 2">',
      links: [
        { text: 'Сайт', icon: 'globe', url: 'https://www.example/' },
        { text: 'Вики', icon: '', url: 'https://wiki.example/' },
      ],
    });
    renderPage(clientState('', 'idle'), client);

    expect(bridge.HttpReq).toHaveBeenCalledWith({ url: 'https://site.example/news/latest?tags=news-ok&limit=3' });
    expect(document.querySelector('.mt-4 b')?.textContent).toBe('Bold');
    expect(document.querySelector('.mt-4 ul li')?.textContent).toBe('item');
    expect(document.querySelector('script')).toBeNull();
    expect(document.querySelector('[onerror]')).toBeNull();

    const site = screen.getByRole('button', { name: 'Сайт' });
    expect(site.querySelector('i')?.className).toBe('bi bi-globe me-1');
    expect(screen.getByRole('button', { name: 'Вики' }).querySelector('i')).toBeNull();
    fireEvent.click(site);
    expect(fakeRuntime.openExternal).toHaveBeenCalledWith('https://www.example/');

    await waitFor(() => expect(screen.getByText('Proxied')).toBeTruthy());
    const covers = [...document.querySelectorAll<HTMLElement>('.card .rounded-3')].map((el) => el.style.backgroundImage);
    expect(covers[0]).toContain('https://img.example/1.jpg');
    expect(covers[1]).toContain('https://proxy.example/?w=600&fit=inside&we&output=webp&url=https%3A%2F%2Fother.example%2F2.jpg');
    expect(document.querySelector('a.stretched-link')?.getAttribute('href')).toBe('https://site.example/n/1');
  });

  it.each([
    ['not a list', 'news-odd', '{"error":"nope"}'],
    ['an empty list', 'news-empty', '[]'],
    ['a list without records', 'news-junk', '[1, "x", null, []]'],
  ])('draws no news row for an answer that is %s, and the page still works', async (_, tag, body) => {
    bridge.HttpReq.mockResolvedValue({ code: 200, body });
    renderPage(clientState('', 'idle'), entry(tag));
    await waitFor(() => expect(bridge.HttpReq).toHaveBeenCalled());
    await act(async () => undefined);
    // The row's wrapper with its top margin, not only its cards.
    expect(document.querySelector('.mt-5.gap-4')).toBeNull();
    expect(playButton()).toBeTruthy();
  });

  it('only logs a link the browser would not open', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    try {
      fakeRuntime.openExternal.mockRejectedValueOnce(new Error('no browser'));
      renderPage(clientState('', 'idle'), entry('vale', { links: [{ text: 'Сайт', icon: '', url: 'https://www.example/' }] }));
      fireEvent.click(screen.getByRole('button', { name: 'Сайт' }));
      await waitFor(() => expect(warn).toHaveBeenCalledTimes(1));
      expect(warn.mock.calls[0]).toContainEqual(new Error('no browser'));
      expect(screen.queryByText(/Ошибка/)).toBeNull();
    } finally {
      warn.mockRestore();
    }
  });

  it('opens the options dialog', () => {
    renderPage(clientState('', 'idle'));
    fireEvent.click(screen.getByRole('button', { name: 'Параметры' }));
    expect(screen.getByTestId('options-modal')).toBeTruthy();
  });
});
