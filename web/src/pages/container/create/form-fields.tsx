// The controls of the creation form. Lists and JSON fields keep what is typed and hand the
// record each value that reads, so a separator or half-written JSON is not lost mid-typing.
import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import { Checkbox, Input, Label, Textarea } from "../../../components/ui/inputs";
import { commaList, jsonText, lineList, readJson } from "./create-form";

interface Labelled {
  label: string;
  /** The option it stands for, shown muted after the label ("(--name) *"). */
  hint?: string;
}

function FieldLabel({ id, label, hint }: Labelled & { id: string }) {
  return (
    <Label htmlFor={id} className="text-xs">
      {label}
      {hint && <span className="ml-1 font-normal text-muted-foreground">{hint}</span>}
    </Label>
  );
}

function Field({ id, label, hint, children }: Labelled & { id: string; children: ReactNode }) {
  return (
    <div className="flex min-w-0 flex-col gap-1.5">
      <FieldLabel id={id} label={label} hint={hint} />
      {children}
    </div>
  );
}

export function TextField({ value, onChange, placeholder, ...l }: Labelled & { value: string | undefined; onChange(v: string): void; placeholder?: string }) {
  const id = useId();
  return (
    <Field id={id} {...l}>
      <Input id={id} value={value ?? ""} placeholder={placeholder} onChange={(e) => onChange(e.target.value)} />
    </Field>
  );
}

/** Empty means absent; anything else is the number typed. */
export function NumberField({ value, onChange, placeholder, ...l }: Labelled & { value: number | undefined; onChange(v: number | undefined): void; placeholder?: string }) {
  const id = useId();
  return (
    <Field id={id} {...l}>
      <Input
        id={id}
        type="number"
        value={value ?? ""}
        placeholder={placeholder}
        onChange={(e) => onChange(e.target.value === "" || Number.isNaN(e.target.valueAsNumber) ? undefined : e.target.valueAsNumber)}
      />
    </Field>
  );
}

export function CheckField({ checked, onChange, disabled, ...l }: Labelled & { checked: boolean | undefined; onChange(v: boolean): void; disabled?: boolean }) {
  const id = useId();
  return (
    <div className="flex items-center gap-2">
      <Checkbox id={id} checked={checked === true} disabled={disabled} onCheckedChange={(v) => onChange(v === true)} />
      <FieldLabel id={id} {...l} />
    </div>
  );
}

export function TextAreaField({ value, onChange, placeholder, rows, ...l }: Labelled & { value: string; onChange(v: string): void; placeholder?: string; rows: number }) {
  const id = useId();
  return (
    <Field id={id} {...l}>
      <Textarea id={id} rows={rows} value={value} placeholder={placeholder} className="font-mono text-xs" onChange={(e) => onChange(e.target.value)} />
    </Field>
  );
}

/**
 * Text typed into a field that stands for a value of the record: the value follows each
 * edit that reads; the text follows the value when something else changes it.
 */
function useTypedText<V>(value: V, show: (v: V) => string) {
  const [text, setText] = useState(() => show(value));
  const committed = useRef(value);
  useEffect(() => {
    if (value !== committed.current) {
      committed.current = value;
      setText(show(value));
    }
  }, [value, show]);
  const typed = (next: string, read: (t: string) => { ok: true; value: V } | { ok: false }, onChange: (v: V) => void) => {
    setText(next);
    const r = read(next);
    if (r.ok) {
      committed.current = r.value;
      onChange(r.value);
    }
  };
  return [text, typed] as const;
}

type ListValue = string[] | undefined;

/** Items joined by ", "; `emptyAbsent` turns an empty list into no value. */
export function CommaListField({ value, onChange, placeholder, emptyAbsent = false, ...l }: Labelled & { value: ListValue; onChange(v: ListValue): void; placeholder?: string; emptyAbsent?: boolean }) {
  const id = useId();
  const [text, typed] = useTypedText<ListValue>(value, commaList.show);
  const read = (t: string) => {
    const list = commaList.read(t);
    return { ok: true as const, value: emptyAbsent && !list.length ? undefined : list };
  };
  return (
    <Field id={id} {...l}>
      <Input id={id} value={text} placeholder={placeholder} onChange={(e) => typed(e.target.value, read, onChange)} />
    </Field>
  );
}

export function LineListField({ value, onChange, placeholder, rows, trim, ...l }: Labelled & { value: ListValue; onChange(v: ListValue): void; placeholder?: string; rows: number; trim: boolean }) {
  const id = useId();
  const [text, typed] = useTypedText<ListValue>(value, lineList.show);
  const read = (t: string) => ({ ok: true as const, value: lineList.read(t, trim) });
  return (
    <Field id={id} {...l}>
      <Textarea id={id} rows={rows} value={text} placeholder={placeholder} className="font-mono text-xs" onChange={(e) => typed(e.target.value, read, onChange)} />
    </Field>
  );
}

/** JSON of a record or list; `emptyAbsent` turns an empty one into no value. */
export function JsonField({ value, onChange, kind, rows, placeholder, emptyAbsent = false, ...l }: Labelled & { value: unknown; onChange(v: unknown): void; kind: "record" | "list"; rows: number; placeholder?: string; emptyAbsent?: boolean }) {
  const id = useId();
  const [text, typed] = useTypedText<unknown>(value, jsonText);
  const read = (t: string) => {
    const r = readJson(t, kind);
    if (!r.ok || !emptyAbsent) return r;
    const empty = Array.isArray(r.value) ? r.value.length === 0 : Object.keys(r.value as object).length === 0;
    return { ok: true as const, value: empty ? undefined : r.value };
  };
  return (
    <Field id={id} {...l}>
      <Textarea id={id} rows={rows} value={text} placeholder={placeholder} className="font-mono text-xs" onChange={(e) => typed(e.target.value, read, onChange)} />
    </Field>
  );
}
