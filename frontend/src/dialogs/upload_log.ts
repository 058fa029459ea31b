// Puts a game log on the paste service and gives the address to share it by.

import { app, network } from '../runtime';

export async function uploadLog(log: string): Promise<string> {
  const base = network.paste_service;
  const answer = await app.Bridge.HttpReq({ url: `${base}/documents`, method: 'POST', body: log });
  const parsed = JSON.parse(answer.body) as { key?: unknown } | null;
  const key = parsed?.key;
  if (typeof key !== 'string' || key === '') throw new Error('Сервис не вернул адрес загруженного лога');
  return `${base}/${key}.txt`;
}
