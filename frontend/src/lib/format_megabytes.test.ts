import { describe, expect, it } from 'vitest';
import { formatMegabytes } from './format_megabytes';

describe('formatMegabytes', () => {
  it.each([
    [0, '0.00 MB'],
    [999_999, '1.00 MB'],
    [1_234_567, '1.23 MB'],
    [1_500_000, '1.50 MB'],
    [1_005_000, '1.01 MB'],
    [4_294_967_296, '4294.97 MB'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatMegabytes(bytes)).toBe(text);
  });
});
