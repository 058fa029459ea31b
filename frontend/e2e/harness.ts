// End-to-end runs against real processes: the demo network, the launcher core
// behind its loopback front, and Debian's Chromium driven by playwright-core.
// The executables come from the C++ build (paths in the environment).

import { spawn, type ChildProcess } from 'node:child_process';
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium, type Browser, type Page } from 'playwright-core';

function required(name: string): string {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (ctest sets it)`);
  return value;
}

// The lines a process writes, taken one at a time. A launcher that updated
// itself writes on to the same pipe, so the queue outlives the first process.
class Lines {
  private readonly waiting: Array<(line: string) => void> = [];
  private readonly ready: string[] = [];
  private ended = false;

  constructor(child: ChildProcess, private readonly what: string) {
    createInterface({ input: child.stdout! }).on('line', (line) => {
      const taker = this.waiting.shift();
      if (taker) taker(line);
      else this.ready.push(line);
    }).on('close', () => {
      this.ended = true;
    });
  }

  next(timeoutMs = 60000): Promise<string> {
    const line = this.ready.shift();
    if (line !== undefined) return Promise.resolve(line);
    if (this.ended) return Promise.reject(new Error(`${this.what} closed its output`));
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`${this.what} wrote nothing for ${timeoutMs} ms`)), timeoutMs);
      this.waiting.push((text) => {
        clearTimeout(timer);
        resolve(text);
      });
    });
  }
}

function groupAlive(leader: number): boolean {
  try {
    process.kill(-leader, 0);
    return true;
  } catch {
    return false;
  }
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as { port: number };
      server.close(() => resolve(port));
    });
  });
}

export interface Demo {
  base: string;
  home: string;
  page: Page;
  // The launcher executable that runs (a copy of its own with selfUpdate).
  launcher: string;
  devnetReports(): Promise<unknown[]>;
  // A fresh front on the same home (the next start of the launcher).
  restart(): Promise<void>;
  // The address the front that replaced the running one announces.
  nextServingAddress(): Promise<string>;
  close(): Promise<void>;
}

export interface DemoOptions {
  devnetArgs?: string[];
  // Runs a copy of the front that the demo network offers an update for, on a
  // fixed port so that the restarted front is found where the first one was.
  selfUpdate?: boolean;
  // Runs in the page before its own scripts, from the first load on.
  initScript?: () => void;
}

export async function startDemo(options: DemoOptions = {}): Promise<Demo> {
  const folder = mkdtempSync(join(tmpdir(), 'tarnholt-e2e-'));
  const networkFile = join(folder, 'network.json');
  const home = join(folder, 'home');
  let launcher = required('TARNHOLT_SERVE');
  const serveArgs = ['-dir', home];
  const serveEnv: NodeJS.ProcessEnv = { TARNHOLT_NETWORK: networkFile, XDG_CONFIG_HOME: join(folder, 'config') };
  const devnetArgs = ['-listen', '127.0.0.1:0', '-network-file', networkFile, ...(options.devnetArgs ?? [])];
  if (options.selfUpdate) {
    mkdirSync(join(folder, 'bin'));
    const copy = join(folder, 'bin', 'tarnholt-serve');
    copyFileSync(launcher, copy);
    chmodSync(copy, 0o755);
    launcher = copy;
    devnetArgs.push('-offer-update', '-launcher', copy);
    serveArgs.push('-listen', `127.0.0.1:${await freePort()}`);
    serveEnv.TARNHOLT_CHECK_UPDATE = '1';
  }

  const children: ChildProcess[] = [];
  const devnet = spawn(required('TARNHOLT_DEVNET'), devnetArgs, { stdio: ['ignore', 'pipe', 'inherit'] });
  children.push(devnet);
  const base = (await new Lines(devnet, 'tarnholt-devnet').next()).split(' ')[1];

  // Each front leads its own process group: a front it restarts into stays in
  // it, and closing the demo ends them all.
  let serve: ChildProcess | undefined;
  let serveLines: Lines | undefined;
  const startServe = async () => {
    serve = spawn(launcher, serveArgs, { env: { ...process.env, ...serveEnv }, stdio: ['ignore', 'pipe', 'inherit'], detached: true });
    serveLines = new Lines(serve, 'tarnholt-serve');
    return (await serveLines.next()).split(' ')[1];
  };
  const stopServe = async () => {
    if (!serve?.pid) return;
    try {
      process.kill(-serve.pid, 'SIGTERM');
    } catch {
      return; // the group is gone already
    }
    if (serve.exitCode === null && serve.signalCode === null) await new Promise((resolve) => serve?.once('exit', resolve));
    // A restarted front is no child of ours: wait for the group to empty.
    for (let tries = 0; tries < 50 && groupAlive(serve.pid); ++tries) await new Promise((resolve) => setTimeout(resolve, 100));
  };
  let address = await startServe();

  const browser: Browser = await chromium.launch({
    executablePath: process.env.TARNHOLT_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const context = await browser.newContext({ viewport: { width: 900, height: 600 } });
  if (options.initScript) await context.addInitScript(options.initScript);
  const page = await context.newPage();
  await page.goto(address);

  const demo: Demo = {
    base,
    home,
    page,
    launcher,
    async devnetReports() {
      const answer = await fetch(`${base}/_devnet/reports`);
      return (await answer.json()) as unknown[];
    },
    async restart() {
      await stopServe();
      address = await startServe();
      await page.goto(address);
    },
    async nextServingAddress() {
      return (await serveLines!.next()).split(' ')[1];
    },
    async close() {
      await browser.close();
      await stopServe();
      for (const child of children) if (child.exitCode === null) child.kill('SIGTERM');
      rmSync(folder, { recursive: true, force: true });
    },
  };
  return demo;
}
