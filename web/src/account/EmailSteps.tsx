import { useEffect, useRef, useState, type ClipboardEvent, type KeyboardEvent } from "react";
import { useDictionary } from "../i18n";
import { Button } from "../ui/Button";
import { useEscapeLayer } from "../ui/escapeLayers";
import { useRecentEmailsStore } from "./accountStores";
import { isValidEmail } from "./email";
import styles from "./SignInScreen.module.css";

type EmailStepProps = {
  value: string;
  onChange: (value: string) => void;
  error: string;
  onInvalid: () => void;
  sending: boolean;
  onSend: (email: string) => void;
  onBack: () => void;
};

function RecentEmailsDropdown({
  query,
  onPick,
}: {
  query: string;
  onPick: (email: string) => void;
}) {
  const emails = useRecentEmailsStore((s) => s.emails);
  const needle = query.trim().toLowerCase();
  const shown = emails.filter((email) => email.toLowerCase().includes(needle));
  if (shown.length === 0) return null;
  return (
    <ul className={styles.recent} role="listbox">
      {shown.map((email) => (
        <li
          key={email}
          role="option"
          aria-selected={false}
          className={styles.recentOption}
          // On mouse down, so the input keeps its focus.
          onMouseDown={(event) => {
            event.preventDefault();
            onPick(email);
          }}
        >
          {email}
        </li>
      ))}
    </ul>
  );
}

export function EmailStep(props: EmailStepProps) {
  const t = useDictionary();
  const inputRef = useRef<HTMLInputElement>(null);
  const [listOpen, setListOpen] = useState(false);
  useEffect(() => inputRef.current?.focus(), []);
  useEscapeLayer(listOpen, () => setListOpen(false));

  const submit = () => {
    const email = props.value.trim();
    if (!isValidEmail(email)) props.onInvalid();
    else props.onSend(email);
  };

  return (
    <div className={styles.stack}>
      <label htmlFor="login-email-input" className={styles.label}>
        {t.auth.emailAddressLabel}
      </label>
      <div className={styles.inputWrap}>
        <input
          ref={inputRef}
          id="login-email-input"
          type="email"
          autoComplete="off"
          className={styles.input}
          value={props.value}
          disabled={props.sending}
          onFocus={() => setListOpen(true)}
          onBlur={() => setListOpen(false)}
          onChange={(event) => {
            props.onChange(event.target.value);
            setListOpen(true);
          }}
          onKeyDown={(event) => {
            if (event.key === "Enter" && !props.sending) submit();
          }}
        />
        {listOpen && (
          <RecentEmailsDropdown
            query={props.value}
            onPick={(email) => {
              props.onChange(email);
              setListOpen(false);
            }}
          />
        )}
      </div>
      <Button variant="primary" disabled={props.sending} onClick={submit}>
        {props.sending ? t.auth.sending : t.auth.sendCode}
      </Button>
      {props.error && <p className={styles.error}>{props.error}</p>}
      <button type="button" className={styles.link} onClick={props.onBack}>
        {t.auth.back}
      </button>
    </div>
  );
}

type CodeStepProps = {
  email: string;
  digits: string[];
  onDigits: (digits: string[]) => void;
  error: string;
  verifying: boolean;
  onVerify: (digits: string[]) => void;
  cooldown: number;
  sending: boolean;
  onResend: () => void;
  onBack: () => void;
};

/** What typing turned a box's content into: the typed character wins over the old digit. */
export function typedDigit(old: string, text: string): string {
  const typed = old !== "" && text.length > 1 ? text.replace(old, "") : text;
  const last = typed.slice(-1);
  return /^[0-9]$/.test(last) ? last : "";
}

export function CodeStep(props: CodeStepProps) {
  const t = useDictionary();
  const boxes = useRef<(HTMLInputElement | null)[]>([]);
  const complete = props.digits.every((digit) => digit !== "");
  const wasVerifying = useRef(false);

  // A box gets its content selected with the focus, so what is typed replaces it.
  const focusBox = (index: number) => {
    const box = boxes.current[index];
    box?.focus();
    box?.select();
  };
  useEffect(() => focusBox(0), []);
  // The boxes are disabled while verifying; after a refusal the code is typed again.
  useEffect(() => {
    if (wasVerifying.current && !props.verifying) focusBox(0);
    wasVerifying.current = props.verifying;
  }, [props.verifying]);

  const setDigit = (index: number, digit: string) =>
    props.onDigits(props.digits.map((old, i) => (i === index ? digit : old)));

  /** Digits from the first box on, the others kept; the focus goes to the last one filled. */
  const fill = (text: string): boolean => {
    const code = text.replace(/\D/g, "").slice(0, 6);
    if (code === "") return false;
    props.onDigits(props.digits.map((old, i) => code[i] ?? old));
    focusBox(code.length - 1);
    return true;
  };

  // Input that comes without a key of its own: an input method or a code filled in whole.
  const onType = (index: number, text: string) => {
    if (text.replace(/\D/g, "").length === 6 && fill(text)) return;
    const digit = typedDigit(props.digits[index], text);
    setDigit(index, digit);
    if (digit !== "" && index < 5) focusBox(index + 1);
  };

  // Keys act on the box whatever the caret's place in it, as one-time-code fields do.
  const onKey = (index: number, event: KeyboardEvent<HTMLInputElement>) => {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    if (/^[0-9]$/.test(event.key)) {
      event.preventDefault();
      setDigit(index, event.key);
      if (index < 5) focusBox(index + 1);
      else focusBox(index);
    } else if (event.key === "Backspace") {
      event.preventDefault();
      if (props.digits[index] !== "") setDigit(index, "");
      else if (index > 0) {
        setDigit(index - 1, "");
        focusBox(index - 1);
      }
    } else if (event.key === "Delete") {
      event.preventDefault();
      setDigit(index, "");
    } else if (event.key === "ArrowLeft" && index > 0) {
      event.preventDefault();
      focusBox(index - 1);
    } else if (event.key === "ArrowRight" && index < 5) {
      event.preventDefault();
      focusBox(index + 1);
    } else if (event.key === "Enter" && complete) props.onVerify(props.digits);
  };

  const onPaste = (event: ClipboardEvent<HTMLDivElement>) => {
    if (fill(event.clipboardData.getData("text"))) event.preventDefault();
  };

  const resendLabel =
    props.cooldown > 0 ? t.auth.resendCodeWithCooldown(props.cooldown) : t.auth.resendCode;

  return (
    <div className={styles.stack}>
      <h1 className={styles.title}>{t.auth.enterVerificationCode}</h1>
      <p className={styles.body}>
        {t.auth.weSentCodeTo}
        <br />
        <strong>{props.email}</strong>
      </p>
      <div className={styles.codeRow} onPaste={onPaste}>
        {props.digits.map((digit, index) => (
          <input
            key={index}
            ref={(element) => {
              boxes.current[index] = element;
            }}
            className={styles.codeBox}
            inputMode="numeric"
            autoComplete="one-time-code"
            aria-label={t.auth.digitAria(index + 1)}
            value={digit}
            disabled={props.verifying}
            onChange={(event) => onType(index, event.target.value)}
            onKeyDown={(event) => onKey(index, event)}
            onFocus={(event) => event.target.select()}
            onMouseUp={(event) => event.preventDefault()}
          />
        ))}
      </div>
      <Button
        variant="primary"
        disabled={!complete || props.verifying}
        onClick={() => props.onVerify(props.digits)}
      >
        {props.verifying ? t.auth.verifying : t.auth.verify}
      </Button>
      {props.error && <p className={styles.error}>{props.error}</p>}
      <button
        type="button"
        className={styles.link}
        disabled={props.cooldown > 0 || props.sending}
        onClick={props.onResend}
      >
        {resendLabel}
      </button>
      <button type="button" className={styles.link} onClick={props.onBack}>
        {t.auth.back}
      </button>
    </div>
  );
}
