import { useRef, useState, type FormEvent } from 'react';
import { app, type ResultAuth } from '../../runtime';
import { useApp } from '../../state/app_context';
import { messageOrUnexpected } from './auth_answers';
import { ErrorPopover } from './ErrorPopover';
import { SubmitButton } from './SubmitButton';

const fullCode = /^[0-9]{6}$/;

export function twoStepError(answer: ResultAuth): string {
  switch (answer.status) {
    case 'server_error':
      return 'Невозможно подключиться к серверу';
    case 'throttle':
      return 'Слишком много попыток, попробуйте позже';
    case 'invalid_code':
      return 'Введен некорректный код';
    default:
      return messageOrUnexpected(answer.message);
  }
}

export function TwoStepForm(): JSX.Element {
  const { app: root, updateApp, logout } = useApp();
  const [code, setCode] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const codeField = useRef<HTMLInputElement>(null);
  // The answer may arrive after other changes to the user record.
  const userRef = useRef(root.user);
  userRef.current = root.user;

  const send = (value: string) => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    setError('');
    app.Bridge.LoginMfa(value)
      .then((answer) => {
        if (answer.status === 'success') {
          const user = userRef.current;
          if (user) updateApp({ user: { ...user, needMfa: false } });
        } else if (answer.status === 'invalid_credentials') {
          logout();
        } else {
          setError(twoStepError(answer));
        }
      })
      .catch(() => undefined)
      .finally(() => {
        busyRef.current = false;
        setBusy(false);
      });
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    send(code);
  };

  return (
    <div className="vh-100 d-flex align-items-center justify-content-center flex-column container">
      <h1 className="text-center display-1 mb-5">Tarnholt</h1>
      <form style={{ width: 400 }} onSubmit={submit}>
        <h4 className="mb-5 text-center">Двухэтапная аутентификация</h4>
        <ErrorPopover anchor={codeField} message={error} onClose={() => setError('')} />
        <div className="mb-3">
          <label htmlFor="login">
            Одноразовый код
          </label>
          <input
            ref={codeField}
            id="login"
            type="text"
            className="form-control"
            autoComplete="off"
            required
            placeholder="XXXXXX"
            maxLength={6}
            value={code}
            onChange={(event) => {
              const value = event.target.value;
              setCode(value);
              setError('');
              if (fullCode.test(value)) send(value);
            }}
          />
        </div>
        <SubmitButton busy={busy} label="Продолжить" />
        <p className="text-center">
          <a
            href="#"
            onClick={(event) => {
              event.preventDefault();
              logout();
            }}
          >
            Выход
          </a>
        </p>
      </form>
    </div>
  );
}
