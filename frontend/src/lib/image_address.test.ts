import { describe, expect, it, vi } from 'vitest';

vi.mock('../runtime', async () => (await import('../screens/main/test_support')).fakeRuntime);

import { newsCoverAddress, proxiedImage } from './image_address';

describe('image addresses', () => {
  it('asks the proxy for a small WebP with the address encoded', () => {
    expect(proxiedImage('https://cdn.example/a b.png?x=1&y=2')).toBe(
      'https://proxy.example/?w=600&fit=inside&we&output=webp&url=https%3A%2F%2Fcdn.example%2Fa%20b.png%3Fx%3D1%26y%3D2',
    );
  });

  it.each([
    ['https://img.example/covers/1.jpg', 'https://img.example/covers/1.jpg'],
    // Only the host itself, not a longer host name that starts the same way.
    ['https://img.example.evil/1.jpg', proxiedImage('https://img.example.evil/1.jpg')],
    ['https://img.example', proxiedImage('https://img.example')],
    ['https://elsewhere.example/img.example/1.jpg', proxiedImage('https://elsewhere.example/img.example/1.jpg')],
  ])('cover %s is shown from %s', (cover, address) => {
    expect(newsCoverAddress(cover)).toBe(address);
  });

  it('sends every cover through the proxy when no direct host is configured', () => {
    expect(newsCoverAddress('/1.jpg', '', 'https://p')).toBe(proxiedImage('/1.jpg', 'https://p'));
  });
});
