import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useEscapeLayer } from "./escapeLayers";
import { joinClassNames } from "./joinClassNames";
import styles from "./floating.module.css";

export type ComboboxOption = { label: string };

const MAX_SUGGESTIONS = 8;

export function comboboxSuggestions<T extends ComboboxOption>(value: string, options: T[]): T[] {
  const query = value.trim().toLowerCase();
  const matching =
    query === "" ? options : options.filter((o) => o.label.toLowerCase().includes(query));
  return matching.slice(0, MAX_SUGGESTIONS);
}

export type ComboboxProps<T extends ComboboxOption> = {
  value: string;
  onChange: (text: string) => void;
  options: T[];
  onSelect?: (option: T) => void;
  placeholder?: string;
  ariaLabel?: string;
  id?: string;
  autoFocus?: boolean;
  inputClassName?: string;
};

export function Combobox<T extends ComboboxOption>({
  value,
  onChange,
  options,
  onSelect,
  placeholder,
  ariaLabel,
  id,
  autoFocus,
  inputClassName,
}: ComboboxProps<T>) {
  const rootRef = useRef<HTMLDivElement>(null);
  const [open, setOpenState] = useState(false);
  const [highlight, setHighlight] = useState(-1);
  const suggestions = comboboxSuggestions(value, options);
  const expanded = open && suggestions.length > 0;
  const listId = `${id ?? "combobox"}-list`;

  const setOpen = (next: boolean) => {
    setOpenState(next);
    setHighlight(-1);
  };

  useEscapeLayer(expanded, () => setOpen(false));
  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: PointerEvent) => {
      if (!rootRef.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("pointerdown", onPointerDown);
    return () => document.removeEventListener("pointerdown", onPointerDown);
  }, [open]);

  const choose = (option: T) => {
    onChange(option.label);
    onSelect?.(option);
    setOpen(false);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (!expanded) return;
    const count = suggestions.length;
    if (event.key === "ArrowDown") {
      event.preventDefault();
      setHighlight((h) => (h < 0 || h >= count - 1 ? 0 : h + 1));
    } else if (event.key === "ArrowUp") {
      event.preventDefault();
      setHighlight((h) => (h <= 0 ? count - 1 : h - 1));
    } else if (event.key === "Enter") {
      event.preventDefault();
      if (highlight >= 0 && highlight < count) choose(suggestions[highlight]);
    }
  };

  return (
    <div ref={rootRef} className={styles.comboboxRoot}>
      <input
        id={id}
        role="combobox"
        aria-label={ariaLabel}
        aria-autocomplete="list"
        aria-expanded={expanded}
        aria-controls={listId}
        aria-activedescendant={expanded && highlight >= 0 ? `${listId}-${highlight}` : undefined}
        autoComplete="off"
        autoFocus={autoFocus}
        placeholder={placeholder}
        className={joinClassNames(styles.comboboxInput, inputClassName)}
        value={value}
        onFocus={() => setOpen(true)}
        onChange={(event) => {
          onChange(event.target.value);
          setOpen(true);
        }}
        onKeyDown={onKeyDown}
      />
      {expanded && (
        <ul id={listId} role="listbox" className={styles.comboboxList}>
          {suggestions.map((option, index) => (
            <li
              key={`${option.label}-${index}`}
              id={`${listId}-${index}`}
              role="option"
              aria-selected={index === highlight}
              className={joinClassNames(styles.option, index === highlight && styles.highlighted)}
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => choose(option)}
            >
              {option.label}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
