// A player's journeys through the real interface in Chromium, against the
// launcher core (tarnholt-serve) and the demo network (tarnholt-devnet).
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { startDemo, type Demo } from './harness';

let demo: Demo | undefined;
afterEach(async () => {
  await demo?.close();
  demo = undefined;
});

const see = (page: Page, text: string, timeout = 30000) =>
  page.getByText(text, { exact: false }).first().waitFor({ state: 'visible', timeout });

async function signIn(page: Page, login: string, password: string) {
  await page.locator('#login').waitFor({ timeout: 30000 });
  await page.fill('#login', login);
  await page.fill('#password', password);
  await page.getByRole('button', { name: 'Войти' }).click();
}

test('password sign-in, the catalogue, automatic sign-in at the next start, switching account, signing out', async () => {
  demo = await startDemo();
  const { page } = demo;
  await signIn(page, 'demo', 'demo');
  await see(page, 'Тихая долина');
  await see(page, 'Пепельные земли');
  // Hyphenation, spelling and screen readers follow the page's language.
  expect(await page.evaluate(() => document.documentElement.lang)).toBe('ru');

  await demo.restart();
  // The saved account is authorised without asking.
  await see(page, 'Тихая долина');
  expect(await page.locator('#login').count()).toBe(0);

  await page.getByRole('button', { name: 'demo' }).click();
  await page.getByText('Сменить аккаунт').click();
  // The chooser offers the saved account as a tile.
  const tile = page.locator('.hover-card').first();
  await tile.waitFor({ timeout: 30000 });
  expect((await tile.innerText()).toLowerCase()).toContain('demo');
  await tile.click();
  await see(page, 'Тихая долина');

  await page.getByRole('button', { name: 'demo' }).click();
  await page.getByText('Выйти из аккаунта').click();
  // The sign-out is not awaited: the sign-in screen may have asked for the
  // saved accounts before it took effect, and then still offers the tile.
  await page.locator('#login, .btn-add-account').first().waitFor({ timeout: 30000 });
  if (await page.locator('.btn-add-account').count()) await page.locator('.btn-add-account').click();
  await page.locator('#login').waitFor({ timeout: 30000 });
  const saved = () =>
    (JSON.parse(readFileSync(join(demo!.home, 'launcher.json'), 'utf8')).accounts ?? []).map((a: { username: string }) => a.username);
  await expect.poll(saved, { timeout: 30000 }).toEqual([]);
});

test('two-step code: six digits send at once', async () => {
  demo = await startDemo();
  const { page } = demo;
  await signIn(page, 'guard', 'guard');
  const code = page.getByPlaceholder('XXXXXX');
  await code.waitFor({ timeout: 30000 });
  await code.pressSequentially('123456');
  await see(page, 'Тихая долина');
});

test('Play: download progress, a running game, its clean end', async () => {
  demo = await startDemo();
  const { page } = demo;
  await signIn(page, 'demo', 'demo');
  await page.getByText('Тихая долина').first().click();
  await page.getByRole('button', { name: 'Играть' }).click();
  await see(page, 'Загрузка:', 60000);
  // The client page shows the client's news.
  await see(page, 'Сервер переехал на новое железо');
  await see(page, 'Игра запущена', 120000);
  // The demo game ends by itself after a few seconds.
  await page.getByRole('button', { name: 'Играть' }).waitFor({ timeout: 120000 });
  expect(await page.getByText('Игра завершилась с ошибкой.').count()).toBe(0);
});

test('a failing game shows its error panel, report id and log', async () => {
  demo = await startDemo();
  const { page } = demo;
  await signIn(page, 'demo', 'demo');
  await page.getByText('Пепельные земли').first().click();
  await page.getByRole('button', { name: 'Играть' }).click();
  await see(page, 'Игра завершилась с ошибкой.', 180000);
  await page.getByText('Открыть лог').click();
  await see(page, 'IllegalStateException');
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.getByRole('button', { name: 'Скопировать' }).click();
  await see(page, 'Скопировано');
  expect(await page.evaluate(() => navigator.clipboard.readText())).toContain('IllegalStateException');
  // The upload goes to the demo network's paste service, then the system browser.
  await page.getByRole('button', { name: 'Загрузить на Pastebin' }).click();
  await expect.poll(() => readFileSync(join(demo!.home, 'launcher.log'), 'utf8'), { timeout: 30000 }).toMatch(
    /open external: http:\/\/127\.0\.0\.1:\d+\/paste\/\w+\.txt/,
  );
  const reports = (await demo.devnetReports()) as Array<{ event_id?: string }>;
  expect(reports.length).toBe(1);
  // The page shows the id the sink received.
  await see(page, String(reports[0].event_id));
});

test('options and settings dialogs apply what the player chose', async () => {
  demo = await startDemo();
  const { page } = demo;
  await signIn(page, 'demo', 'demo');
  await page.getByText('Тихая долина').first().click();
  await page.getByText('Параметры').first().click();
  await page.locator('#java_args').waitFor({ timeout: 30000 });
  await page.fill('#java_args', '-Dsample=1');
  await page.getByRole('button', { name: 'Применить' }).click();
  const config = () => JSON.parse(readFileSync(join(demo!.home, 'launcher.json'), 'utf8'));
  await expect.poll(() => config().client_options?.vale?.java_args, { timeout: 30000 }).toBe('-Dsample=1');

  await page.getByRole('button', { name: 'demo' }).click();
  await page.getByText('Настройки').click();
  await page.getByLabel('Закрывать лаунчер при запуске игры').check();
  await page.getByRole('button', { name: 'Применить' }).click();
  await expect.poll(() => config().close_on_game_start, { timeout: 30000 }).toBe(true);
});

test('a launcher update: the update screen, the swap on disk and the updated launcher running', async () => {
  // The update is quick on loopback: note the screen's spinner the moment it is drawn.
  const watch = () => {
    new MutationObserver(() => {
      const heading = document.querySelector('.display-4.mb-5');
      if (heading?.textContent === 'Обновление лаунчера' && document.querySelector('.spinner-border.mb-3.text-primary'))
        (window as unknown as { updateScreenSeen: boolean }).updateScreenSeen = true;
    }).observe(document, { childList: true, subtree: true });
  };
  demo = await startDemo({ selfUpdate: true, initScript: watch });
  const { page } = demo;
  const md5 = (file: string) => createHash('md5').update(readFileSync(file)).digest('hex');
  const before = md5(demo.launcher);
  await page.waitForFunction(() => (window as unknown as { updateScreenSeen?: boolean }).updateScreenSeen, null, { timeout: 30000 });

  // The update restarts the front; the page opens on the one that took over.
  const address = await demo.nextServingAddress();
  const launchers = (await (await fetch(`${demo.base}/cdn/3/launcher`)).json()) as Array<{ md5: string }>;
  expect(md5(demo.launcher)).toBe(launchers[0].md5);
  expect(md5(demo.launcher)).not.toBe(before);
  await page.goto(address);
  // The updated launcher finds itself current and goes on to sign-in.
  await page.locator('#login').waitFor({ timeout: 30000 });
  const log = readFileSync(join(demo.home, 'launcher.log'), 'utf8');
  for (const line of ['Found an update for launcher', 'Forking new instance', 'Killed parent process pid'])
    expect(log).toContain(line);
});
