// How often the client state is polled: fast while files are being prepared
// so the progress bar moves smoothly, slowly at rest, never while the game runs.

import { useEffect } from 'react';

const busyStates = new Set(['preparing', 'downloading', 'finishing']);

export const fastPollMs = 100;
export const slowPollMs = 500;

// null: no periodic polling.
export function pollPeriod(gameRunning: boolean | undefined, state: string | undefined): number | null {
  if (gameRunning) return null;
  return state !== undefined && busyStates.has(state) ? fastPollMs : slowPollMs;
}

export function useClientStatePolling(
  gameRunning: boolean | undefined,
  state: string | undefined,
  poll: () => void,
): void {
  const period = pollPeriod(gameRunning, state);

  // One poll as the game starts, so the page sees "running" at once.
  useEffect(() => {
    if (gameRunning) poll();
  }, [gameRunning, poll]);

  // A new period restarts the timer, so the first poll comes one full
  // period after polling starts or changes pace.
  useEffect(() => {
    if (period === null) return;
    const timer = setInterval(poll, period);
    return () => clearInterval(timer);
  }, [period, poll]);
}
