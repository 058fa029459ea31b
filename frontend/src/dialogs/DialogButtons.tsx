// The closing pair every settings dialog ends with.
export function CancelApplyButtons(props: { onCancel: () => void; onApply: () => void }) {
  return (
    <>
      <button type="button" className="btn btn-outline-light" onClick={props.onCancel}>
        Отмена
      </button>
      <button type="button" className="btn btn-primary" onClick={props.onApply}>
        Применить
      </button>
    </>
  );
}
