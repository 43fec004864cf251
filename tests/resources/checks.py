"""What the resource checks share: failures gathered while checking, reported at the end."""

failures = []


def check(condition, message):
    """Records `message` as a failure unless `condition` holds; returns the condition."""
    if not condition:
        failures.append(message)
    return condition


def report(success):
    """Prints every failure, or `success` when there was none; returns the exit code."""
    if failures:
        print("\n".join("FAIL: " + f for f in failures))
        return 1
    print(success)
    return 0
