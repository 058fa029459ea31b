import { describe, expect, it } from 'vitest';
import { createRuntime, type RuntimeHost } from './runtime';

interface Sent {
  id: number;
  method: string;
  args: unknown[];
}

interface NativeFake {
  host: RuntimeHost;
  sent: Sent[];
  // A message from the shell to the page.
  send(message: unknown): void;
}

// Any use of the HTTP form here means the native channel was not picked.
const noHttp = {
  location: { search: '?token=unused' },
  fetch: () => {
    throw new Error('HTTP used instead of the native channel');
  },
  EventSource: class {
    onmessage = null;
    constructor() {
      throw new Error('HTTP used instead of the native channel');
    }
  },
};

function record(sent: Sent[]) {
  return (message: unknown) => {
    // Both shells read the message as a string (WebView2 fails on anything else).
    if (typeof message !== 'string') throw new Error(`posted a ${typeof message}`);
    sent.push(JSON.parse(message));
  };
}

const shells: [string, () => NativeFake][] = [
  [
    'WebView2',
    () => {
      const sent: Sent[] = [];
      const listeners: ((event: { data: unknown }) => void)[] = [];
      const webview = {
        postMessage: record(sent),
        addEventListener: (_: string, listener: (typeof listeners)[0]) => listeners.push(listener),
      };
      return { host: { ...noHttp, chrome: { webview } }, sent, send: (data) => listeners.forEach((l) => l({ data })) };
    },
  ],
  [
    'WebKit',
    () => {
      const sent: Sent[] = [];
      const host: RuntimeHost = { ...noHttp, webkit: { messageHandlers: { shell: { postMessage: record(sent) } } } };
      return {
        host,
        sent,
        send: (message) => {
          if (!host.__tarnholtReceive) throw new Error('no receiver defined for the shell');
          host.__tarnholtReceive(message);
        },
      };
    },
  ],
];

describe.each(shells)('the %s channel', (_, makeFake) => {
  it('matches replies to calls by id, in any order, with results, nothing and errors', async () => {
    const shell = makeFake();
    const { app } = createRuntime(shell.host);

    const login = app.Bridge.Login('ann', 'pw', true);
    const load = app.Bridge.AppLoad();
    const logout = app.Bridge.Logout();
    expect(shell.sent.map(({ method, args }) => ({ method, args }))).toEqual([
      { method: 'Login', args: ['ann', 'pw', true] },
      { method: 'AppLoad', args: [] },
      { method: 'Logout', args: [] },
    ]);
    const [loginId, loadId, logoutId] = shell.sent.map((m) => m.id);
    expect(new Set([loginId, loadId, logoutId]).size).toBe(3);

    shell.send({ id: 999, ok: true, result: 'for nobody' });
    shell.send({ id: logoutId, ok: true, result: null });
    shell.send({ id: loadId, ok: false, error: 'config: launcher.json: unexpected end of input' });
    shell.send({ id: loginId, ok: true, result: { username: 'ann', status: 'ok', message: '' } });
    // A second answer to a settled call changes nothing.
    shell.send({ id: loginId, ok: false, error: 'late' });

    await expect(logout).resolves.toBeUndefined();
    await expect(load).rejects.toThrow(new Error('config: launcher.json: unexpected end of input'));
    await expect(login).resolves.toEqual({ username: 'ann', status: 'ok', message: '' });
  });

  it('delivers events to every subscriber with the values spread until each unsubscribes', () => {
    const shell = makeFake();
    const { on } = createRuntime(shell.host);
    const first: unknown[][] = [];
    const second: unknown[][] = [];
    const offFirst = on('client:stop', (...values) => first.push(values));
    on('client:stop', (...values) => second.push(values));
    on('client:state', () => first.push(['wrong event']));

    const report = { message: 'exit code 1', sentry_event_id: 'abc', log: 'boom' };
    shell.send({ event: 'client:stop', data: [report, 2] });
    offFirst();
    offFirst(); // twice is harmless
    shell.send({ event: 'client:stop', data: [null] });

    expect(first).toEqual([[report, 2]]);
    expect(second).toEqual([[report, 2], [null]]);
  });

  it('sends window operations as calls to the reserved shell methods', async () => {
    const shell = makeFake();
    const runtime = createRuntime(shell.host);

    const done = [runtime.minimise(), runtime.openExternal('https://example.org/help'), runtime.quit()];
    runtime.dragWindow();
    expect(shell.sent.map(({ method, args }) => ({ method, args }))).toEqual([
      { method: 'shell:minimise', args: [] },
      { method: 'shell:open', args: ['https://example.org/help'] },
      { method: 'shell:quit', args: [] },
      { method: 'shell:drag', args: [] },
    ]);

    shell.send({ id: shell.sent[1].id, ok: false, error: 'only http, https and mailto addresses open' });
    for (const m of [shell.sent[0], shell.sent[2]]) shell.send({ id: m.id, ok: true, result: null });
    await expect(done[0]).resolves.toBeUndefined();
    await expect(done[1]).rejects.toThrow('only http, https and mailto addresses open');
    await expect(done[2]).resolves.toBeUndefined();
  });
});

it('prefers WebView2 when a page sees both native objects', () => {
  const [, webview] = shells[0];
  const shell = webview();
  const webkitSent: Sent[] = [];
  shell.host.webkit = { messageHandlers: { shell: { postMessage: record(webkitSent) } } };
  void createRuntime(shell.host).app.Bridge.ClientState();
  expect(shell.sent.map((m) => m.method)).toEqual(['ClientState']);
  expect(webkitSent).toEqual([]);
});
