// The operating system's per-user data protection, applied by the core on the page's
// request: the page cannot reach it itself.
import { invoke } from "./invoke";

/** The mark the core puts before every value in the stored (protected) form. */
export const STORED_FORM_MARK = "tarnowick:v1:";

export const isStoredForm = (value: string) => value.startsWith(STORED_FORM_MARK);

/** The stored form of a clear text. */
export const protect = (clear: string) => invoke("protect_credential", { value: clear });

/** The clear text of a stored value; the core also reads rows stored earlier as plain base64. */
export const unprotect = (stored: string) => invoke("unprotect_credential", { value: stored });
