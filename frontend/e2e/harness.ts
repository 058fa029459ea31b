// End-to-end runs against real processes: the demo network, the launcher core
// behind its loopback front, and Debian's Chromium driven by playwright-core.
// The executables come from the C++ build (paths in the environment).

import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium, type Browser, type Page } from 'playwright-core';

function required(name: string): string {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (ctest sets it)`);
  return value;
}

// Resolves with the first line a process writes, or fails when it ends first.
function firstLine(child: ChildProcess, what: string): Promise<string> {
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout! });
    lines.once('line', resolve);
    child.once('exit', (code) => reject(new Error(`${what} ended with ${code} before it was ready`)));
  });
}

export interface Demo {
  base: string;
  home: string;
  page: Page;
  devnetReports(): Promise<unknown[]>;
  // A fresh front on the same home (the next start of the launcher).
  restart(): Promise<void>;
  close(): Promise<void>;
}

export async function startDemo(options: { devnetArgs?: string[] } = {}): Promise<Demo> {
  const folder = mkdtempSync(join(tmpdir(), 'tarnholt-e2e-'));
  const networkFile = join(folder, 'network.json');
  const home = join(folder, 'home');
  const children: ChildProcess[] = [];
  const start = (program: string, args: string[], env: NodeJS.ProcessEnv) => {
    const child = spawn(program, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'inherit'] });
    children.push(child);
    return child;
  };

  const devnet = start(required('TARNHOLT_DEVNET'), ['-listen', '127.0.0.1:0', '-network-file', networkFile, ...(options.devnetArgs ?? [])], {});
  const base = (await firstLine(devnet, 'tarnholt-devnet')).split(' ')[1];

  let serve: ChildProcess | undefined;
  const startServe = async () => {
    serve = start(required('TARNHOLT_SERVE'), ['-dir', home], { TARNHOLT_NETWORK: networkFile, XDG_CONFIG_HOME: join(folder, 'config') });
    const line = await firstLine(serve, 'tarnholt-serve');
    return line.split(' ')[1];
  };
  let address = await startServe();

  const browser: Browser = await chromium.launch({
    executablePath: process.env.TARNHOLT_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const context = await browser.newContext({ viewport: { width: 900, height: 600 } });
  const page = await context.newPage();
  await page.goto(address);

  const demo: Demo = {
    base,
    home,
    page,
    async devnetReports() {
      const answer = await fetch(`${base}/_devnet/reports`);
      return (await answer.json()) as unknown[];
    },
    async restart() {
      serve?.kill('SIGTERM');
      await new Promise((resolve) => serve?.once('exit', resolve));
      address = await startServe();
      await page.goto(address);
    },
    async close() {
      await browser.close();
      for (const child of children) if (child.exitCode === null) child.kill('SIGTERM');
      rmSync(folder, { recursive: true, force: true });
    },
  };
  return demo;
}
