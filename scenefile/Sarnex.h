#pragma once
// Placeholder: the scene file serializer is being built.
class Sarnex {};
