import { AccountTile } from './AccountTile';
import { CenteredColumn } from './CenteredColumn';

export function AccountChooser(props: { accounts: string[]; onAddAccount: () => void }): JSX.Element {
  return (
    <CenteredColumn>
      <h1 className="px-4 display-4 text-center m-3">Выбор аккаунта</h1>
      <div className="d-flex align-items-center justify-content-center flex-wrap m-3 mb-4 row-gap-4 overflow-auto">
        {props.accounts.map((name) => (
          <AccountTile key={name} name={name} />
        ))}
        <button
          type="button"
          className="btn btn-link btn-add-account text-decoration-none text-light"
          onClick={props.onAddAccount}
        >
          <i className="bi bi-plus-lg" style={{ fontSize: 70 }} />
        </button>
      </div>
    </CenteredColumn>
  );
}
