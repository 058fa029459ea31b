import { describe, expect, it } from 'vitest';
import { formatTimeLeft, TransferRate } from './transfer_rate';

// Polls every 100 ms at `bytesPerSecond`, from `fromMs` for `forMs`.
function feed(rate: TransferRate, fromMs: number, forMs: number, startBytes: number, bytesPerSecond: number, total: number) {
  let bytes = startBytes;
  for (let t = fromMs; t <= fromMs + forMs; t += 100) {
    rate.sample(t, bytes, total);
    bytes += bytesPerSecond / 10;
  }
  return bytes;
}

describe('TransferRate', () => {
  it('stays hidden while it settles, then gives the speed and the time left', () => {
    const rate = new TransferRate();
    const next = feed(rate, 0, 2900, 0, 2_000_000, 100_000_000);
    expect(rate.estimate(2900)).toBeNull();
    rate.sample(3000, next, 100_000_000);
    const estimate = rate.estimate(3000);
    expect(estimate).not.toBeNull();
    expect(estimate!.bytesPerSecond).toBeCloseTo(2_000_000, -3);
    // 94 MB left at 2 MB/s.
    expect(estimate!.secondsLeft).toBe(47);
  });

  it('follows a change of speed without jumping to a single poll', () => {
    const rate = new TransferRate();
    let bytes = feed(rate, 0, 5000, 0, 1_000_000, 1e9);
    rate.sample(5100, bytes + 1_000_000, 1e9); // one burst of 10 MB/s
    expect(rate.estimate(5100)!.bytesPerSecond).toBeLessThan(1_400_000);
    bytes = feed(rate, 5200, 10_000, bytes + 1_000_000, 4_000_000, 1e9);
    expect(rate.estimate(15_200)!.bytesPerSecond).toBeGreaterThan(3_800_000);
  });

  it('starts over when the counter goes back, and hides a stalled transfer', () => {
    const rate = new TransferRate();
    feed(rate, 0, 4000, 0, 1_000_000, 1e9);
    expect(rate.estimate(4000)).not.toBeNull();
    rate.sample(4100, 100, 1e9);
    expect(rate.estimate(4100)).toBeNull();

    const stalled = new TransferRate();
    for (let t = 0; t <= 5000; t += 100) stalled.sample(t, 42, 1e9);
    expect(stalled.estimate(5000)).toBeNull();
  });

  it('withdraws the estimate 3 s after the last new bytes, and settles afresh once they come again', () => {
    const rate = new TransferRate();
    const next = feed(rate, 0, 4000, 0, 1_000_000, 1e9);
    // Nothing is sampled while stalled: polls that change nothing never arrive.
    expect(rate.estimate(6999)).not.toBeNull();
    expect(rate.estimate(7000)).toBeNull();
    expect(rate.stallDeadline()).toBe(7000);

    rate.sample(9000, next, 1e9);
    expect(rate.estimate(9000)).toBeNull();
    feed(rate, 9100, 3000, next + 100_000, 1_000_000, 1e9);
    // The wait does not drag the new speed down.
    expect(rate.estimate(12_100)!.bytesPerSecond).toBeCloseTo(1_000_000, -3);
  });
});

describe('formatTimeLeft', () => {
  it.each([
    [0, '0 с'],
    [45, '45 с'],
    [59.6, '1 мин 00 с'],
    [185, '3 мин 05 с'],
    [3600, '1 ч 00 мин'],
    [7620, '2 ч 07 мин'],
  ])('%d seconds read %s', (seconds, text) => {
    expect(formatTimeLeft(seconds)).toBe(text);
  });
});
