// Account rules shared with the page: user names, e-mail addresses and passwords.

export const usernamePattern = /^[A-Za-z0-9_-]{1,24}$/;
export const emailPattern = /^[^@\s]{1,64}@[^@\s]{1,255}\.[^@\s]{1,63}$/;
export const passwordMinLength = 8;

export const isValidUsername = (name: string): boolean => usernamePattern.test(name);
// What the bare server accepts as a user name (accounts made by other clients, or signed in
// through a linked identity): 1 to 128 bytes without white space or control characters.
export const isServerUsername = (name: string): boolean =>
  name !== '' && Buffer.byteLength(name) <= 128 && !/[\s\p{Cc}]/u.test(name);
export const isValidEmail = (email: string): boolean => emailPattern.test(email);
export const isValidPassword = (password: string): boolean => password.length >= passwordMinLength;
