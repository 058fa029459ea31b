import type { ClientStopError } from '../../runtime';

// What the status area shows after a failed command or a failed game run.
export interface GameError {
  message: string;
  sentry_event_id?: string;
  log?: string;
  showLog?: boolean;
}

// The game's own exit text means nothing to a player.
export function gameErrorFromStop(stop: ClientStopError): GameError {
  const message = String(stop.message ?? '');
  return {
    message: message.includes('exit status 1') ? 'Игра завершилась с ошибкой.' : message,
    sentry_event_id: stop.sentry_event_id ?? '',
    log: stop.log ?? '',
    showLog: false,
  };
}
