import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

vi.mock('../runtime', async () => (await import('../screens/main/test_support')).fakeRuntime);

import type { HttpResponse } from '../runtime';
import { CachedGet, useCachedGet, type Fetch } from './cached_get';

function fakeFetch(...answers: (HttpResponse | Error)[]) {
  return vi.fn<Fetch>(async () => {
    const answer = answers.shift();
    if (!answer) throw new Error('unexpected request');
    if (answer instanceof Error) throw answer;
    return answer;
  });
}

describe('CachedGet', () => {
  it('asks once per address with the address alone, then answers from the cache', async () => {
    const fetch = fakeFetch({ code: 200, body: '[{"id":1}]' }, { code: 200, body: 'plain' });
    const cache = new CachedGet(fetch);
    expect(await cache.get('https://a', true)).toEqual([{ id: 1 }]);
    expect(await cache.get('https://a', true)).toEqual([{ id: 1 }]);
    expect(await cache.get('https://b', false)).toBe('plain');
    expect(fetch.mock.calls).toEqual([[{ url: 'https://a' }], [{ url: 'https://b' }]]);
  });

  it.each([
    ['an error status', { code: 404, body: '[]' }],
    ['a body that is not JSON', { code: 200, body: '<html>' }],
    ['a failed call', new Error('context deadline exceeded')],
  ])('does not remember %s and asks again next time', async (_, failure) => {
    const fetch = fakeFetch(failure, { code: 200, body: '[]' });
    const cache = new CachedGet(fetch);
    await expect(cache.get('https://a', true)).rejects.toBeDefined();
    expect(cache.has('https://a')).toBe(false);
    expect(await cache.get('https://a', true)).toEqual([]);
    expect(fetch).toHaveBeenCalledTimes(2);
  });
});

function Probe(props: { address?: string; cache: CachedGet }): JSX.Element {
  const { data, loading, error } = useCachedGet(props.address, true, props.cache);
  return <div data-testid="probe">{JSON.stringify({ data, loading, error })}</div>;
}

afterEach(cleanup);

const probe = () => JSON.parse(screen.getByTestId('probe').textContent ?? '');

describe('useCachedGet', () => {
  it('is pending, then holds the answer; a cached address shows at once without a request', async () => {
    const fetch = fakeFetch({ code: 200, body: '["n"]' });
    const cache = new CachedGet(fetch);
    const first = render(<Probe address="https://news" cache={cache} />);
    expect(probe()).toEqual({ loading: true, error: false });
    await waitFor(() => expect(probe()).toEqual({ data: ['n'], loading: false, error: false }));
    first.unmount();

    const { rerender } = render(<Probe address="https://news" cache={cache} />);
    expect(probe()).toEqual({ data: ['n'], loading: false, error: false });
    rerender(<Probe cache={cache} />);
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it('reports a failure and fetches nothing without an address', async () => {
    const fetch = fakeFetch({ code: 500, body: '' });
    const cache = new CachedGet(fetch);
    const { rerender } = render(<Probe address="https://news" cache={cache} />);
    await waitFor(() => expect(probe()).toEqual({ loading: false, error: true }));
    rerender(<Probe cache={cache} />);
    expect(probe()).toEqual({ loading: false, error: false });
    expect(fetch).toHaveBeenCalledTimes(1);
  });
});
