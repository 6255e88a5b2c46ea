#pragma once
// The 4 x 4 transform of the whole program (model placement, cameras, box transforms). Vectors
// are row vectors: a point is transformed as p x M, so A x B applies A first, then B; rows 0-2
// hold rotation and scale (row i is the image of axis i) and row 3 the translation.
// Plain value; m[r][c] is element 4r + c of the 16 floats.
class K_Vector3;
class K_Quaternion;

class K_Matrix {
public:
    float m[4][4];

    K_Matrix(); // identity
    K_Matrix(const K_Matrix& other) = default;
    explicit K_Matrix(const K_Vector3& translation); // identity with a translation
    explicit K_Matrix(const K_Quaternion& rotation); // rotation, translation 0
    K_Matrix(const K_Vector3& translation, const K_Quaternion& rotation);

    K_Matrix& operator=(const K_Matrix& other) = default;

    void SetZero();
    void SetIdentity();
    void Transpose();
    float Determinant() const;
    void Adjoint(); // replaces the matrix by its adjugate (transposed cofactors)

    // NOTE THE RESULT CONVENTION: 1 means FAILURE, 0 means success (the opposite of the
    // engine's set-up functions). When -1e-8 < det < 1e-8 the matrix is left unchanged and the
    // result is 1; otherwise it becomes its inverse and the result is 0.
    int Invert();

    void Multiply(const K_Matrix& other);    // this = this x other
    void PreMultiply(const K_Matrix& other); // this = other x this

    // The 3 x 3 part from a unit quaternion; row 3 and column 3 untouched.
    void SetRotation(const K_Quaternion& rotation);
    void SetRotationTranslation(const K_Quaternion& rotation, const K_Vector3& translation);
    // The 3 x 3 part rotated by the angle about the normalised axis; the rest untouched.
    void SetRotationAxisAngle(const K_Vector3& axis, float angle);
    void SetRotationAxisAngle(float x, float y, float z, float angle);
    void SetRotationAxisAngleDeg(const K_Vector3& axis, float degrees);
    void SetRotationAxisAngleDeg(float x, float y, float z, float degrees);
    // Only the four elements of the rotation are written (callers start from identity).
    void SetRotationX(float angle);
    void SetRotationXDeg(float degrees);
    void SetRotationZ(float angle);
    void SetRotationZDeg(float degrees);

    void Rotate(const K_Quaternion& rotation); // this = rotation x this
    void RotateAxisAngle(const K_Vector3& axis, float angle);
    void RotateAxisAngle(float x, float y, float z, float angle);
    void RotateAxisAngleDeg(const K_Vector3& axis, float degrees);
    void RotateAxisAngleDeg(float x, float y, float z, float degrees);
    void Scale(const K_Vector3& scale); // this = diag(x, y, z, 1) x this
    void Scale(float x, float y, float z);
    void PreTranslate(float x, float y, float z); // this = translation x this
    void Translate(const K_Vector3& offset);      // adds to row 3
    void Translate(float x, float y, float z);

    void SetTranslation(const K_Vector3& translation);
    void SetTranslation(float x, float y, float z);
    void GetTranslation(K_Vector3& out) const;
    void GetTranslation(float& x, float& y, float& z) const;
    void SetAxes(const K_Vector3& xAxis, const K_Vector3& yAxis, const K_Vector3& zAxis);
    void GetAxes(K_Vector3& xAxis, K_Vector3& yAxis, K_Vector3& zAxis) const;
    void GetRotationMatrix(K_Matrix& out) const; // the 3 x 3 part, row 3 and column 3 cleared
    void ToQuaternion(K_Quaternion& out) const;
    void ToAxisAngle(K_Vector3& axis, float& angle) const;
};
