// Download speed and time left from the polled byte counters. The speed is
// smoothed so that one slow or bursty poll does not swing the estimate;
// nothing is shown until it has had a few seconds to settle, nor once bytes
// have stopped coming for as long.

export interface RateEstimate {
  bytesPerSecond: number;
  secondsLeft: number;
}

// How quickly the smoothed speed follows a change (an exponential average
// with this time constant).
const smoothingMs = 3000;
// Observed for this long before an estimate is offered.
const settleMs = 3000;
// No new bytes for this long and the estimate is withdrawn. Polls that change
// nothing may never reach us, so this is judged by the clock, not by samples.
const stallMs = 3000;

export class TransferRate {
  private firstMs: number | undefined;
  private lastMs = 0;
  private lastBytes = 0;
  private progressMs = 0; // when the count last grew
  private speed: number | undefined; // bytes per millisecond
  private left = 0;

  // One poll: `received` of `total` bytes at `nowMs`.
  sample(nowMs: number, received: number, total: number): void {
    // Fewer bytes than before: a transfer started over and took its count back.
    if (this.firstMs === undefined || received < this.lastBytes) {
      this.restart(nowMs, received, total);
      return;
    }
    // After a stall the smoothed speed is mostly the wait: settle afresh.
    if (received > this.lastBytes && nowMs - this.progressMs >= stallMs) {
      this.restart(nowMs, received, total);
      return;
    }
    const elapsed = nowMs - this.lastMs;
    if (elapsed <= 0) return;
    if (received > this.lastBytes) this.progressMs = nowMs;
    const instant = (received - this.lastBytes) / elapsed;
    const weight = 1 - Math.exp(-elapsed / smoothingMs);
    this.speed = this.speed === undefined ? instant : this.speed + weight * (instant - this.speed);
    this.lastMs = nowMs;
    this.lastBytes = received;
    this.left = Math.max(total - received, 0);
  }

  // null until the speed has settled, or while nothing is arriving.
  estimate(nowMs: number): RateEstimate | null {
    if (this.firstMs === undefined || this.speed === undefined) return null;
    if (nowMs - this.firstMs < settleMs || this.speed <= 0 || nowMs >= this.stallDeadline()) return null;
    const bytesPerSecond = this.speed * 1000;
    return { bytesPerSecond, secondsLeft: Math.ceil(this.left / bytesPerSecond) };
  }

  // When, without new bytes, an estimate shown now is to be withdrawn.
  stallDeadline(): number {
    return this.progressMs + stallMs;
  }

  private restart(nowMs: number, received: number, total: number): void {
    this.firstMs = nowMs;
    this.lastMs = nowMs;
    this.progressMs = nowMs;
    this.lastBytes = received;
    this.speed = undefined;
    this.left = Math.max(total - received, 0);
  }
}

// "45 с", "3 мин 05 с", "2 ч 07 мин".
export function formatTimeLeft(seconds: number): string {
  const s = Math.max(0, Math.round(seconds));
  const two = (n: number) => String(n).padStart(2, '0');
  if (s < 60) return `${s} с`;
  if (s < 3600) return `${Math.floor(s / 60)} мин ${two(s % 60)} с`;
  return `${Math.floor(s / 3600)} ч ${two(Math.floor((s % 3600) / 60))} мин`;
}
