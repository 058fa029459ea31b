// What the sign-in screens show for the backend's status words.

export const unexpectedError = 'Непредвиденная ошибка';

export function messageOrUnexpected(message: string): string {
  return message !== '' ? message : unexpectedError;
}

export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
