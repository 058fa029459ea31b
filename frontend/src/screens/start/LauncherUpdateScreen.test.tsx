import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, expect, it, vi } from 'vitest';
import { LauncherUpdateScreen } from './LauncherUpdateScreen';

const bridge = vi.hoisted(() => ({ UpdateAndRestart: vi.fn() }));

vi.mock('../../runtime', () => ({ app: { Bridge: bridge }, network: { website: 'https://site.test' } }));

afterEach(cleanup);

it('updates at once, and on failure offers the download page and a retry', async () => {
  const user = userEvent.setup();
  bridge.UpdateAndRestart.mockRejectedValueOnce(new Error('checksum mismatch')).mockReturnValue(new Promise(() => undefined));
  render(<LauncherUpdateScreen />);
  expect(bridge.UpdateAndRestart).toHaveBeenCalledTimes(1);

  expect(await screen.findByText('Обновление лаунчера не удалось')).toBeTruthy();
  expect(screen.getByRole('link', { name: 'https://site.test/start' }).getAttribute('href')).toBe('https://site.test/start');
  await user.click(screen.getByText('Показать подробности'));
  expect(screen.getByText('checksum mismatch')).toBeTruthy();

  await user.click(screen.getByText('Попробовать снова'));
  expect(bridge.UpdateAndRestart).toHaveBeenCalledTimes(2);
  expect(screen.getByText('Обновление лаунчера')).toBeTruthy();
  expect(screen.queryByText('checksum mismatch')).toBeNull();
});
