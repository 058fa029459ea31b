import { describe, expect, it } from 'vitest';
import { createRuntime, type RuntimeHost } from './runtime';

interface Request {
  url: string;
  headers: Record<string, string>;
  body: unknown;
  answer(status: number, body: string): void;
}

class FakeEventSource {
  static opened: FakeEventSource[] = [];
  onmessage: ((event: { data: unknown }) => void) | null = null;
  constructor(readonly url: string) {
    FakeEventSource.opened.push(this);
  }
  push(message: unknown) {
    this.onmessage?.({ data: JSON.stringify(message) });
  }
}

function makeServer(search: string, storage = new Map<string, string>()) {
  const requests: Request[] = [];
  FakeEventSource.opened = [];
  const host: RuntimeHost = {
    location: { search },
    sessionStorage: { getItem: (k) => storage.get(k) ?? null, setItem: (k, v) => void storage.set(k, v) },
    // Answers wait for the test, so it can answer in any order.
    fetch: (url, init) =>
      new Promise((resolve) => {
        requests.push({
          url,
          headers: init.headers,
          body: init.body === undefined ? undefined : JSON.parse(init.body),
          answer: (status, body) => resolve(new Response(body, { status })),
        });
      }),
    EventSource: FakeEventSource,
  };
  return { host, requests, storage, events: () => FakeEventSource.opened };
}

describe('the HTTP form', () => {
  it('posts calls with the token and settles each with its own answer', async () => {
    const server = makeServer('?token=t0k');
    const { Bridge } = createRuntime(server.host).app;

    const cases = [
      { call: () => Bridge.ClientRun('main'), answer: [200, '{"ok":true,"result":null}'], resolves: undefined },
      {
        call: () => Bridge.LoadClientList(),
        answer: [200, '{"ok":true,"result":{"selected":"a","list":[]}}'],
        resolves: { selected: 'a', list: [] },
      },
      {
        call: () => Bridge.ClientOpenDir('x'),
        answer: [200, '{"ok":false,"error":"client x is not installed"}'],
        rejects: 'client x is not installed',
      },
      {
        call: () => Bridge.Login('a', 'b', false),
        answer: [400, '{"ok":false,"error":"Login: argument 3: want a boolean"}'],
        rejects: 'Login: argument 3: want a boolean',
      },
      { call: () => Bridge.AppLoad(), answer: [403, 'forbidden\n'], rejects: '/bridge/call answered HTTP 403' },
    ] as const;
    const pending = cases.map((c) => c.call());

    expect(server.requests.map(({ url, headers, body }) => ({ url, token: headers['X-Bridge-Token'], body }))).toEqual([
      { url: '/bridge/call', token: 't0k', body: { method: 'ClientRun', args: ['main'] } },
      { url: '/bridge/call', token: 't0k', body: { method: 'LoadClientList', args: [] } },
      { url: '/bridge/call', token: 't0k', body: { method: 'ClientOpenDir', args: ['x'] } },
      { url: '/bridge/call', token: 't0k', body: { method: 'Login', args: ['a', 'b', false] } },
      { url: '/bridge/call', token: 't0k', body: { method: 'AppLoad', args: [] } },
    ]);
    for (let i = cases.length - 1; i >= 0; i--) {
      const [status, body] = cases[i].answer;
      server.requests[i].answer(status, body);
    }

    for (const [i, c] of cases.entries()) {
      if ('rejects' in c) await expect(pending[i]).rejects.toThrow(new Error(c.rejects));
      else await expect(pending[i]).resolves.toEqual(c.resolves);
    }
  });

  it('keeps the token for a reload of the bare address', async () => {
    const first = makeServer('?token=abc');
    void createRuntime(first.host).app.Bridge.AppLoad();
    const reload = makeServer('', first.storage);
    void createRuntime(reload.host).app.Bridge.AppLoad();

    expect(reload.requests[0].headers['X-Bridge-Token']).toBe('abc');
    expect(reload.events().map((e) => e.url)).toEqual(['/bridge/events?token=abc']);
  });

  it('delivers stream events to every subscriber with the values spread until each unsubscribes', () => {
    const server = makeServer('?token=t');
    const { on } = createRuntime(server.host);
    const seen: string[] = [];
    const offA = on('client:state', (...values) => seen.push(`a:${JSON.stringify(values)}`));
    on('client:state', (...values) => seen.push(`b:${JSON.stringify(values)}`));
    on('client:stop', () => seen.push('wrong event'));

    const [stream] = server.events();
    expect(server.events().map((e) => e.url)).toEqual(['/bridge/events?token=t']);
    stream.push({ event: 'client:state', data: ['preparing', 10] });
    offA();
    stream.push({ event: 'client:state', data: [] });

    expect(seen).toEqual(['a:["preparing",10]', 'b:["preparing",10]', 'b:[]']);
  });

  it('posts window operations to the shell addresses and cannot drag a tab', async () => {
    const server = makeServer('?token=t');
    const runtime = createRuntime(server.host);

    const done = [runtime.minimise(), runtime.quit(), runtime.openExternal('https://example.org/')];
    runtime.dragWindow();
    expect(server.requests.map(({ url, headers, body }) => ({ url, token: headers['X-Bridge-Token'], body }))).toEqual([
      { url: '/shell/minimise', token: 't', body: undefined },
      { url: '/shell/quit', token: 't', body: undefined },
      { url: '/shell/open', token: 't', body: { url: 'https://example.org/' } },
    ]);

    server.requests[0].answer(200, '{"ok":true}');
    server.requests[1].answer(200, '{"ok":true}');
    server.requests[2].answer(400, '{"ok":false,"error":"open needs a JSON object with a url"}');
    await expect(done[0]).resolves.toBeUndefined();
    await expect(done[1]).resolves.toBeUndefined();
    await expect(done[2]).rejects.toThrow('open needs a JSON object with a url');
  });
});
