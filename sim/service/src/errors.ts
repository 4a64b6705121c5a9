// Errors in the shape the game server answers them: a gRPC status code, a message and an empty
// details list, sent with the HTTP status that the server's gateway maps the code to.

export const GrpcCode = {
  Unknown: 2,
  InvalidArgument: 3,
  DeadlineExceeded: 4,
  NotFound: 5,
  AlreadyExists: 6,
  PermissionDenied: 7,
  ResourceExhausted: 8,
  FailedPrecondition: 9,
  Aborted: 10,
  Unimplemented: 12,
  Internal: 13,
  Unavailable: 14,
  Unauthenticated: 16,
} as const;

export type GrpcCode = (typeof GrpcCode)[keyof typeof GrpcCode];

const httpStatusByCode: Record<number, number> = {
  [GrpcCode.Unknown]: 500,
  [GrpcCode.InvalidArgument]: 400,
  [GrpcCode.DeadlineExceeded]: 504,
  [GrpcCode.NotFound]: 404,
  [GrpcCode.AlreadyExists]: 409,
  [GrpcCode.PermissionDenied]: 403,
  [GrpcCode.ResourceExhausted]: 429,
  [GrpcCode.FailedPrecondition]: 400,
  [GrpcCode.Aborted]: 409,
  [GrpcCode.Unimplemented]: 501,
  [GrpcCode.Internal]: 500,
  [GrpcCode.Unavailable]: 503,
  [GrpcCode.Unauthenticated]: 401,
};

export function httpStatusOf(code: GrpcCode): number {
  return httpStatusByCode[code] ?? 500;
}

export class ApiError extends Error {
  constructor(
    readonly code: GrpcCode,
    message: string,
  ) {
    super(message);
    this.name = 'ApiError';
  }

  get status(): number {
    return httpStatusOf(this.code);
  }

  toBody(): { code: number; message: string; details: unknown[] } {
    return { code: this.code, message: this.message, details: [] };
  }

  // Remote procedures over HTTP answer their failures in the server's own body for them.
  toRpcBody(): { error: string; message: string; code: number } {
    return { error: this.message, message: this.message, code: this.code };
  }
}

// The server's own texts, used where the stock server answers them.
export const Texts = {
  notFound: 'Not Found',
  invalidCredentials: 'Invalid credentials.',
  authTokenRequired: 'Auth token required',
  authTokenInvalid: 'Auth token invalid',
  serverKeyRequired: 'Server key required',
  serverKeyInvalid: 'Server key invalid',
  refreshTokenInvalid: 'Refresh token invalid or expired.',
  rpcNotFound: 'RPC function not found',
  internal: 'Internal error',
  lastIdentifier: 'Cannot unlink last account identifier. Check profile exists and is not last link.',
  customIdInvalid: 'Custom ID invalid, must be 6-128 bytes.',
  deviceIdInvalid: 'Device ID invalid, must be 10-128 bytes.',
  customIdInUse: 'Custom ID is already in use.',
  deviceIdInUse: 'Device ID already in use.',
  userNotFound: 'User account not found.',
  userBanned: 'User account banned.',
  usernameInUse: 'Username is already in use.',
  emailPasswordRequired: 'Email address and password is required.',
  emailInvalidChars: 'Invalid email address, no spaces or control characters allowed.',
  emailInvalidFormat: 'Invalid email address format.',
  emailInvalidLength: 'Invalid email address, must be 10-255 bytes.',
  passwordTooShort: 'Password must be at least 8 characters long.',
  usernameInvalidChars: 'Username invalid, no spaces or control characters allowed.',
  usernameInvalidLength: 'Username invalid, must be 1-128 bytes.',
} as const;

// The module's error codes: the page shows a message that is one of these as it stands.
export const ModuleCode = {
  invalidRequest: 'invalid_request',
  missingCredentials: 'missing_credentials',
  invalidCredentials: 'invalid_credentials',
  nameUnavailable: 'name_unavailable',
  emailTaken: 'email_taken',
  invalidUsername: 'invalid_username',
  invalidEmail: 'invalid_email',
  invalidPassword: 'invalid_password',
  guestDisabled: 'guest_disabled',
  invalidToken: 'invalid_token',
} as const;

export const invalidRequest = (): ApiError => new ApiError(GrpcCode.InvalidArgument, ModuleCode.invalidRequest);
