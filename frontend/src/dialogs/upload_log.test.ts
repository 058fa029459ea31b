import { beforeEach, describe, expect, it, vi } from 'vitest';
import { app, resetFakeRuntime } from './fake_runtime';
import { uploadLog } from './upload_log';

vi.mock('../runtime', () => import('./fake_runtime'));

beforeEach(resetFakeRuntime);

describe('uploadLog', () => {
  it('posts the text as it is and gives the share address of the answered key', async () => {
    app.Bridge.HttpReq.mockResolvedValue({ code: 200, body: '{"key":"abc123"}' });
    const log = '[12:00:01] Crash: <java.lang.OutOfMemoryError>\n\tat net.example.Main\n';
    await expect(uploadLog(log)).resolves.toBe('https://paste.test/abc123.txt');
    expect(app.Bridge.HttpReq).toHaveBeenCalledWith({ url: 'https://paste.test/documents', method: 'POST', body: log });
    expect(app.Bridge.HttpReq.mock.calls[0][0]).not.toHaveProperty('headers');
  });

  it.each([
    ['the exchange fails', () => Promise.reject(new Error('context deadline exceeded')), 'context deadline exceeded'],
    ['the answer is not JSON', () => Promise.resolve({ code: 502, body: '<html>Bad Gateway</html>' }), /JSON/],
    ['the answer has no key', () => Promise.resolve({ code: 200, body: '{"message":"too big"}' }), /адрес/],
    ['the answer is JSON null', () => Promise.resolve({ code: 200, body: 'null' }), /адрес/],
  ])('fails when %s', async (_, answer, message) => {
    app.Bridge.HttpReq.mockImplementation(answer);
    await expect(uploadLog('log')).rejects.toThrow(message);
  });
});
