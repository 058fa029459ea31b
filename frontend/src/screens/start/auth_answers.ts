// What the sign-in screens show for the backend's status words.

export const unexpectedError = 'Непредвиденная ошибка';

export function messageOrUnexpected(message: string): string {
  return message !== '' ? message : unexpectedError;
}
