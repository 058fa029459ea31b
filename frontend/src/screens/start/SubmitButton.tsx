export function SubmitButton(props: { busy: boolean; label: string }): JSX.Element {
  return (
    <button type="submit" className="btn btn-lg btn-primary w-100 mb-4" disabled={props.busy}>
      {props.busy ? (
        <>
          <span className="spinner-border spinner-border-sm align-baseline me-2" role="status" />
          Загрузка
        </>
      ) : (
        props.label
      )}
    </button>
  );
}
