export function MenuButton(props: { action: () => void }): JSX.Element {
  return (
    <button
      type="button"
      className="btn position-fixed rounded float-icon px-2"
      style={{ left: 30, top: 30 }}
      aria-label="Меню"
      onClick={props.action}
    >
      <i className="px-1 bi bi-grid-fill" />
    </button>
  );
}
