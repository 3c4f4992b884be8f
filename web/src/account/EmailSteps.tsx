import { useEffect, useRef, useState, type ClipboardEvent, type KeyboardEvent } from "react";
import { useDictionary } from "../i18n";
import { Button } from "../ui/Button";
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
            if (event.key === "Escape") setListOpen(false);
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

export function CodeStep(props: CodeStepProps) {
  const t = useDictionary();
  const boxes = useRef<(HTMLInputElement | null)[]>([]);
  const complete = props.digits.every((digit) => digit !== "");
  useEffect(() => boxes.current[0]?.focus(), []);

  const setDigit = (index: number, digit: string) =>
    props.onDigits(props.digits.map((old, i) => (i === index ? digit : old)));

  const onType = (index: number, text: string) => {
    const last = text.slice(-1);
    const digit = /^[0-9]$/.test(last) ? last : "";
    setDigit(index, digit);
    if (digit !== "" && index < 5) boxes.current[index + 1]?.focus();
  };

  const onKey = (index: number, event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Backspace" && props.digits[index] === "" && index > 0) {
      event.preventDefault();
      setDigit(index - 1, "");
      boxes.current[index - 1]?.focus();
    }
    if (event.key === "Enter" && complete) props.onVerify(props.digits);
  };

  const onPaste = (event: ClipboardEvent<HTMLDivElement>) => {
    const pasted = event.clipboardData.getData("text").replace(/\D/g, "").slice(0, 6);
    if (pasted === "") return;
    event.preventDefault();
    props.onDigits(props.digits.map((old, i) => pasted[i] ?? old));
    boxes.current[pasted.length - 1]?.focus();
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
