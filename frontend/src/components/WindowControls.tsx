import { minimise, quit } from '../runtime';

function run(action: () => Promise<void>) {
  return () => {
    action().catch(() => undefined);
  };
}

export function WindowControls(): JSX.Element {
  return (
    <div id="controls" className="no-drag d-flex">
      <div role="button" onClick={run(minimise)}>
        <i className="bi bi-dash" />
      </div>
      <div role="button" className="close" onClick={run(quit)}>
        <i className="bi bi-x" />
      </div>
    </div>
  );
}
