import { describe, expect, it } from 'vitest'
import { emailPattern, isValidPassword, sanitizeNext, usernamePattern } from '../../account/rules'

describe('user names', () => {
  it.each([
    ['Ab1_-z', true],
    ['a', true],
    ['x'.repeat(24), true],
    ['x'.repeat(25), false],
    ['', false],
    ['two words', false],
    ['玩家一号', false],
    [' padded ', false],
    ['dot.name', false],
  ])('%j -> %s', (name, valid) => {
    expect(usernamePattern.test(name)).toBe(valid)
  })
})

describe('e-mail addresses', () => {
  it.each([
    ['a@b.c', true],
    ['first.last@mail.example.org', true],
    ['a@host', false],
    ['a b@c.d', false],
    ['a@@b.c', false],
    ['a@b@c.d', false],
    [`${'x'.repeat(64)}@b.c`, true],
    [`${'x'.repeat(65)}@b.c`, false],
    ['@b.c', false],
    ['a@b.', false],
  ])('%j -> %s', (address, valid) => {
    expect(emailPattern.test(address)).toBe(valid)
  })
})

describe('passwords', () => {
  it.each([
    ['1234567', false],
    ['12345678', true],
    ['        ', true],
    ['', false],
  ])('%j -> %s', (password, valid) => {
    expect(isValidPassword(password)).toBe(valid)
  })
})

describe('sanitizeNext', () => {
  it.each([
    ['/rooms/abc', '/rooms/abc'],
    ['/stats?tab=2#top', '/stats?tab=2#top'],
    ['/', '/'],
    ['//evil.example/x', '/lobby'],
    ['https://evil.example/', '/lobby'],
    ['javascript:alert(1)', '/lobby'],
    ['lobby', '/lobby'],
    ['', '/lobby'],
    ['/\\evil.example', '/lobby'],
    ['/a\\b', '/lobby'],
    ['/\t/evil.example', '/lobby'],
    ['/\n/evil.example', '/lobby'],
    [undefined, '/lobby'],
    [['/a', '/b'], '/lobby'],
    [null, '/lobby'],
  ])('%j -> %s', (value, expected) => {
    expect(sanitizeNext(value)).toBe(expected)
  })
})
