// Fetches small documents (news) through the backend and keeps each answer
// for the life of the page, so returning to a page shows them at once.

import { useEffect, useState } from 'react';
import { app, type HttpRequest, type HttpResponse } from '../runtime';

export type Fetch = (request: HttpRequest) => Promise<HttpResponse>;

export class CachedGet {
  private readonly answers = new Map<string, unknown>();

  constructor(private readonly fetch: Fetch) {}

  has(address: string): boolean {
    return this.answers.has(address);
  }

  peek(address: string): unknown {
    return this.answers.get(address);
  }

  // Rejects on any code but 200 and on a body that does not parse; failures
  // are not remembered, so the next use of the address asks again.
  async get(address: string, json: boolean): Promise<unknown> {
    if (this.answers.has(address)) return this.answers.get(address);
    const response = await this.fetch({ url: address });
    if (response.code !== 200) throw new Error(`status ${response.code}`);
    const value: unknown = json ? JSON.parse(response.body) : response.body;
    this.answers.set(address, value);
    return value;
  }
}

// One cache for the whole page.
export const pageCache = new CachedGet((request) => app.Bridge.HttpReq(request));

export interface CachedValue {
  data: unknown;
  loading: boolean;
  error: boolean;
}

interface Lookup extends CachedValue {
  address: string | undefined;
}

const nothing: CachedValue = { data: undefined, loading: false, error: false };

export function useCachedGet(address: string | undefined, json: boolean, cache: CachedGet = pageCache): CachedValue {
  const [lookup, setLookup] = useState<Lookup>(() => ({ address, ...nothing }));

  useEffect(() => {
    if (!address || cache.has(address)) {
      setLookup({ address, ...nothing });
      return;
    }
    let current = true;
    setLookup({ address, data: undefined, loading: true, error: false });
    // An answer for an address no longer shown still fills the cache; it
    // just is not shown here.
    cache.get(address, json).then(
      (data) => current && setLookup({ address, data, loading: false, error: false }),
      () => current && setLookup({ address, data: undefined, loading: false, error: true }),
    );
    return () => {
      current = false;
    };
  }, [address, json, cache]);

  // The cached answer is the value from the first render on, without waiting
  // for the effect; so is "nothing yet" right after the address changed.
  if (address && cache.has(address)) return { data: cache.peek(address), loading: false, error: false };
  if (lookup.address !== address) return { data: undefined, loading: Boolean(address), error: false };
  return { data: lookup.data, loading: lookup.loading, error: lookup.error };
}
