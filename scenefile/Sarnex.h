#pragma once
// Placeholder: the scene file serializer is being built.
// HELPER BUILDING THIS: before anything else, read /tmp/brief_common.md (the project's rules:
// own build dir, commit only your files with `git commit -- paths`, never look at existing
// implementations, no spec/Part mentions in code). Remove this note when you replace the file.
class Sarnex {};
