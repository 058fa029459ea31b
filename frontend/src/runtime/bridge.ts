// The backend's bound methods as the page calls them: app.Bridge.Login(...).

import type {
  AppLoadResult,
  AppSettings,
  ClientListResponse,
  ClientOptions,
  ClientOptionsDialog,
  ClientState,
  HttpRequest,
  HttpResponse,
  LoginPageData,
  ResultAuth,
} from './types';

export interface Bridge {
  AppLoad(): Promise<AppLoadResult>;
  LoginPageData(): Promise<LoginPageData>;
  Login(login: string, password: string, remember: boolean): Promise<ResultAuth>;
  LoginMfa(code: string): Promise<ResultAuth>;
  Auth(username: string): Promise<ResultAuth>;
  Logout(): Promise<void>;
  ForgetAccount(username: string): Promise<void>;
  LoadClientList(): Promise<ClientListResponse>;
  ClientRun(id: string): Promise<void>;
  ClientRunCancel(): Promise<void>;
  ClientGetOptions(id: string): Promise<ClientOptionsDialog>;
  ClientSetOptions(id: string, options: ClientOptions): Promise<void>;
  ClientOpenDir(id: string): Promise<void>;
  ClientState(): Promise<ClientState>;
  AppGetSettings(): Promise<AppSettings>;
  AppSetSettings(settings: AppSettings): Promise<void>;
  HttpReq(request: HttpRequest): Promise<HttpResponse>;
  UpdateAndRestart(): Promise<void>;
}

// Written as an object so the compiler holds it to exactly the methods above.
const bound: { [Method in keyof Bridge]: true } = {
  AppLoad: true,
  LoginPageData: true,
  Login: true,
  LoginMfa: true,
  Auth: true,
  Logout: true,
  ForgetAccount: true,
  LoadClientList: true,
  ClientRun: true,
  ClientRunCancel: true,
  ClientGetOptions: true,
  ClientSetOptions: true,
  ClientOpenDir: true,
  ClientState: true,
  AppGetSettings: true,
  AppSetSettings: true,
  HttpReq: true,
  UpdateAndRestart: true,
};

export const bridgeMethods = Object.keys(bound) as (keyof Bridge)[];

export function makeBridge(call: (method: string, args: unknown[]) => Promise<unknown>): Bridge {
  const bridge: Record<string, (...args: unknown[]) => Promise<unknown>> = {};
  for (const method of bridgeMethods) bridge[method] = (...args) => call(method, args);
  return Object.freeze(bridge) as unknown as Bridge;
}
