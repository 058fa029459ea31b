import { useEffect, useRef, useState, type FormEvent } from 'react';
import { app, network, type ResultAuth } from '../../runtime';
import { useApp, type RootStateUpdate } from '../../state/app_context';
import { AccountChooser } from './AccountChooser';
import { messageOrUnexpected } from './auth_answers';
import { ErrorPopover } from './ErrorPopover';
import { SubmitButton } from './SubmitButton';

type LoginOutcome = { update: RootStateUpdate } | { error: string; details?: string };

export function loginOutcome(answer: ResultAuth): LoginOutcome {
  switch (answer.status) {
    case 'success':
      return { update: { user: { name: answer.username, needMfa: false } } };
    case 'mfa':
      return { update: { user: { name: answer.username, needMfa: true } } };
    case 'account_deleted':
      return { error: 'Этот аккаунт находится в процессе удаления' };
    case 'server_error':
      return { error: 'Ошибка подключения к серверу', details: answer.message };
    case 'invalid_credentials':
      return { error: 'Некорректный логин или пароль' };
    case 'throttle':
      return { error: 'Слишком много попыток, попробуйте позже' };
    default:
      return { error: messageOrUnexpected(answer.message) };
  }
}

interface Saved {
  accounts: string[];
}

export function LoginForm(): JSX.Element | null {
  const { updateApp } = useApp();
  const [saved, setSaved] = useState<Saved | null>(null);
  const [chooserShown, setChooserShown] = useState(false);
  const [login, setLogin] = useState('');
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [errorDetails, setErrorDetails] = useState('');
  const [busy, setBusy] = useState(false);
  // Guards a second submit that arrives before React has redrawn the button.
  const busyRef = useRef(false);
  const loginField = useRef<HTMLInputElement>(null);

  useEffect(() => {
    let live = true;
    app.Bridge.LoginPageData().then(
      (data) => {
        if (!live) return;
        setLogin(data.last_account);
        setSaved({ accounts: data.accounts });
        setChooserShown(data.accounts.length > 0);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  if (!saved) return null;
  if (chooserShown) return <AccountChooser accounts={saved.accounts} onAddAccount={() => setChooserShown(false)} />;

  const clearError = () => {
    setError('');
    setErrorDetails('');
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    clearError();
    app.Bridge.Login(login, password, true)
      .then((answer) => {
        const outcome = loginOutcome(answer);
        if ('update' in outcome) {
          updateApp(outcome.update);
        } else {
          setError(outcome.error);
          setErrorDetails(outcome.details ?? '');
        }
      })
      .catch(() => undefined)
      .finally(() => {
        busyRef.current = false;
        setBusy(false);
      });
  };

  return (
    <div className="vh-100 d-flex align-items-center justify-content-center">
      <form style={{ width: 400 }} onSubmit={submit}>
        <h1 className="text-center display-1 mb-5 position-relative">
          {saved.accounts.length > 0 && (
            <button
              type="button"
              className="btn btn-link btn-add-account text-light"
              style={{ position: 'absolute', top: 0, left: -60 }}
              onClick={() => setChooserShown(true)}
            >
              <i className="bi bi-caret-left-fill" style={{ fontSize: 60 }} />
            </button>
          )}
          Tarnholt
        </h1>
        <ErrorPopover anchor={loginField} message={error} details={errorDetails} onClose={clearError} />
        <div className="mb-3">
          <label htmlFor="login">
            Логин
          </label>
          <input
            ref={loginField}
            id="login"
            type="text"
            className="form-control"
            autoComplete="off"
            required
            value={login}
            onChange={(event) => {
              setLogin(event.target.value);
              clearError();
            }}
          />
        </div>
        <div className="mb-5">
          <label htmlFor="password">
            Пароль
          </label>
          <a href={`${network.account_api}/recovery`} className="float-end" tabIndex={2}>
            Забыли пароль?
          </a>
          <input
            id="password"
            type="password"
            className="form-control"
            autoComplete="off"
            required
            value={password}
            onChange={(event) => {
              setPassword(event.target.value);
              clearError();
            }}
          />
        </div>
        <SubmitButton busy={busy} label="Войти" />
        <p className="text-center">
          Еще нет аккаунта? <a href={`${network.account_api}/register`}>Регистрация</a>
        </p>
      </form>
    </div>
  );
}
