import { MainScreen } from '../screens/main/MainScreen';
import { AutoAuthView } from '../screens/start/AutoAuthView';
import { ErrorView } from '../screens/start/ErrorView';
import { LauncherUpdateScreen } from '../screens/start/LauncherUpdateScreen';
import { LoadingView } from '../screens/start/LoadingView';
import { LoginForm } from '../screens/start/LoginForm';
import { TwoStepForm } from '../screens/start/TwoStepForm';
import { useApp } from '../state/app_context';
import { LaunchInfoLoader } from './LaunchInfoLoader';
import { pickScreen } from './pick_screen';

export function ScreenRouter(): JSX.Element | null {
  const { app, loadClients } = useApp();
  const screen = pickScreen(app);

  switch (screen.kind) {
    case 'launch-info':
      return <LaunchInfoLoader />;
    case 'launcher-update':
      return <LauncherUpdateScreen />;
    case 'auto-auth':
      // Keyed so that every entry authorises afresh.
      return <AutoAuthView key={`${screen.origin}:${screen.name}`} name={screen.name} />;
    case 'login':
      return <LoginForm />;
    case 'two-step':
      return <TwoStepForm />;
    case 'clients-error':
      return (
        <ErrorView
          title="Ошибка подключения"
          message={
            <>
              При загрузке списка серверов произошла ошибка.
              <br />
              Попробуйте снова.
            </>
          }
          details={screen.error}
          retry={loadClients}
        />
      );
    case 'loading':
      return <LoadingView />;
    case 'main':
      return <MainScreen />;
  }
}
